#include "widgets/Pellix11_HotKeys.h"

#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Widgets.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

struct Entry
{
    QPointer<QWidget> button;
    QKeyCombination key;
    TxHotKeys::Action action;
};

// Every registered button in the order they joined; each form's registry is the entries whose
// button is on that form. Asking the form of a button when the key is pressed keeps the
// registry right when a button is moved to another form after joining.
std::vector<Entry> &entries()
{
    static std::vector<Entry> list;
    return list;
}

void dropDeadEntries()
{
    auto &list = entries();
    list.erase(std::remove_if(list.begin(), list.end(), [](const Entry &e) { return e.button.isNull(); }), list.end());
}

// The editor of the view's current cell (or a widget inside it): its Esc gives up the cell's
// edit, and no button of the window answers it.
bool inCellEditor(const QWidget *receiver)
{
    for (const QWidget *widget = receiver; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        const QWidget *parent = widget->parentWidget();
        const auto *view = parent ? qobject_cast<const QAbstractItemView *>(parent->parentWidget()) : nullptr;
        if (view && parent == view->viewport())
            return view->indexWidget(view->currentIndex()) == widget;
    }
    return false;
}

bool isKeyEvent(const QEvent *event)
{
    return event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress;
}

// The newest entry of the form with the key whose button is enabled; nullptr when none.
const Entry *answeringEntry(const QWidget *form, QKeyCombination key)
{
    const auto &list = entries();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        QWidget *button = it->button.data();
        if (!button || button->isWindow() || it->key != key)
            continue;
        if (ParentForm(button) == form && button->isEnabled())
            return &*it;
    }
    return nullptr;
}

// Sees every key before its receiver. A key that a button answers is taken from the shortcut
// handling (ShortcutOverride accepted) and then consumed on KeyPress, where the action runs.
class HotKeyFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease && fromKeyboard(*static_cast<QKeyEvent *>(event))
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
            m_escReleased = static_cast<QKeyEvent *>(event)->timestamp();
        if (!isKeyEvent(event) || !watched->isWidgetType())
            return false;
        auto *receiver = static_cast<QWidget *>(watched);
        auto *keyEvent = static_cast<QKeyEvent *>(event);
        // An Esc held down closes one window: its repeats would close each window that gets
        // the keyboard after it (a print preview, the voucher under it, the editor under that).
        if (heldEsc(*keyEvent)) {
            keyEvent->accept();
            return true;
        }
        if (entries().empty())
            return false;
        const QKeyCombination key = NormalizedHotKey(keyEvent->keyCombination());
        if (key == QKeyCombination(Qt::Key_Escape) && inCellEditor(receiver))
            return false;
        if (event->type() == QEvent::ShortcutOverride) {
            if (!answeringEntry(ParentForm(receiver), key))
                return false;
            keyEvent->accept();
            return true;
        }
        if (!TxHotKeys::Dispatch(receiver, key))
            return false;
        keyEvent->accept();
        return true;
    }

private:
    // A key of the keyboard, as the window system sends it (with its scan code and time); keys
    // a program makes up carry neither.
    static bool fromKeyboard(const QKeyEvent &key) { return key.nativeScanCode() != 0 && key.timestamp() != 0; }

    // A repeat of an Esc held down: marked so, or (where the window system's reader took the
    // release apart from the press that follows it, and the mark is missing) a keyboard's press
    // at the very moment of its last Esc release, which is how an X server sends a repeat.
    bool heldEsc(const QKeyEvent &key) const
    {
        return key.key() == Qt::Key_Escape
            && (key.isAutoRepeat() || (fromKeyboard(key) && key.timestamp() == m_escReleased));
    }

    quint64 m_escReleased = 0; // the time of the last Esc release
};

void ensureFilter()
{
    static QPointer<HotKeyFilter> filter;
    QCoreApplication *app = QCoreApplication::instance();
    if (filter || !app)
        return;
    filter = new HotKeyFilter(app);
    app->installEventFilter(filter);
}

} // namespace

QKeyCombination NormalizedHotKey(QKeyCombination key)
{
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    const Qt::Key code = key.key() == Qt::Key_Enter ? Qt::Key_Return : key.key();
    return QKeyCombination(modifiers, code);
}

void TxHotKeys::Join(QWidget *button, const QKeySequence &key, Action action)
{
    if (!button)
        return;
    if (key.isEmpty()) {
        Leave(button);
        return;
    }
    dropDeadEntries();
    const QKeyCombination combination = NormalizedHotKey(key[0]);
    auto &list = entries();
    auto it = std::find_if(list.begin(), list.end(), [button](const Entry &e) { return e.button == button; });
    if (it != list.end()) {
        it->key = combination;
        it->action = std::move(action);
    } else {
        list.push_back(Entry{button, combination, std::move(action)});
    }
    ensureFilter();
}

void TxHotKeys::Leave(QWidget *button)
{
    auto &list = entries();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [button](const Entry &e) { return e.button.isNull() || e.button == button; }),
               list.end());
}

bool TxHotKeys::Dispatch(QWidget *receiver, QKeyCombination key)
{
    if (!receiver)
        return false;
    const Entry *entry = answeringEntry(ParentForm(receiver), NormalizedHotKey(key));
    if (!entry)
        return false;
    // A copy: the action may open a dialog whose buttons join and leave the registry.
    const Action action = entry->action;
    if (action)
        RunGuarded(action);
    return true;
}

QList<QWidget *> TxHotKeys::Buttons(const QWidget *form)
{
    QList<QWidget *> result;
    const auto &list = entries();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        QWidget *button = it->button.data();
        if (button && !button->isWindow() && ParentForm(button) == form)
            result.append(button);
    }
    return result;
}
