/*
 * Opens master windows and gives them their common behaviour. ShowMasterForm checks the right,
 * makes the window and places it in the main area, and RunMasterOpening then prepares its data
 * sets and opens them. While the window is used, the right, name and amount checks stop an
 * operation by raising an abort, and the apply functions send each post or delete to the server.
 * The remaining helpers set up field display, grid double clicks and filter edits through handlers
 * that outlive the call that installs them, so what they capture must live as long.
 */
#include "client/master/Master_Forms.h"

#include "client/Access_Fields.h"
#include "client/Common_Client_Style.h"
#include "client/Common_Types_Client.h"
#include "client/Server_Calls.h"
#include "client/master/Areas_Rules.h"
#include "client/master/Master_Rules.h"
#include "core/Amount_Checks.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "widgets/AlphaComponentMineDB_DataButtons.h"
#include "widgets/Common_Types_Widgets.h"
#include "widgets/DBGridBase.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix11_dbControls_Edits.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Window_Fit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QMdiSubWindow>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace {

// Qt hands an activated child window's keyboard to the first control of its focus chain even
// when that control is disabled (an editor's Save while nothing is changed), which leaves the
// keyboard with no control: the window's keys (its Esc) then reach no window. The first control
// that takes the keyboard gets it instead.
void FocusFirstControl(QMdiSubWindow *frame)
{
    const QWidget *focus = QApplication::focusWidget();
    // Nothing is done when another child window is active, which would lose the keyboard, or when
    // a control inside this frame already has it.
    if (frame->mdiArea()->activeSubWindow() != frame || (focus && frame->isAncestorOf(focus)))
        return;
    FocusFirstControlIn(frame);
}

} // namespace

QWidget *ShowMasterForm(const QString &screenKey, const std::function<QWidget *()> &make)
{
    // A refused screen says why, instead of opening nothing without a word.
    if (!CheckScreenRight(screenKey, QStringLiteral("Open"))) {
        ShowError(LangErrorText(MasterNoPermissionText));
        return nullptr;
    }
    QWidget *form = make();
    if (QMdiArea *area = MainMdiArea()) {
        // The size is read before addSubWindow because the area may resize the form when it wraps
        // it; the frame is then sized from the form's own built size.
        const QSize built = form->size();
        QMdiSubWindow *frame = area->addSubWindow(form);
        // The flag goes on the frame, which is the form's parent, so closing the frame frees the
        // form with it. CloseMasterForm therefore closes the frame and not the form.
        frame->setAttribute(Qt::WA_DeleteOnClose);
        SizeSubWindowToForm(frame, built);
        frame->show();
        FitWindowIntoArea(frame);
        FocusFirstControl(frame);
        return form;
    }
    // Without a main area the form is a window of its own and carries the delete flag itself.
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->show();
    return form;
}

void CloseMasterForm(QWidget *form)
{
    // A form without a parent gives a null cast here and takes the second branch.
    if (auto *frame = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        frame->close();
    else
        form->close();
}

TsGradientPanelMod *NewEditorToolBar(QWidget *form, TDataSource *source)
{
    TToolButton exit{"btnExit", QStringLiteral("خروج"), QStringLiteral("Exit"), [form] { CloseMasterForm(form); },
                     QKeySequence(Qt::Key_Escape)};
    // Exit is built as a named variable because this flag must be set before the button is copied
    // into the list below.
    exit.leavesEditorsAlone = true;
    return NewToolBar(form,
                      {
                          {"btnSave", QStringLiteral("حفظ"), QStringLiteral("Save"), {}, {}, atSave},
                          {"btnCancel", QStringLiteral("الغاء"), QStringLiteral("Cancel"), {}, {}, atCancel},
                          exit,
                      },
                      {.source = source});
}

QString ErrorWithClassName(const std::exception &error)
{
    // typeid on a reference to a polymorphic type gives the class actually thrown, not
    // std::exception.
    const char *mangled = typeid(error).name();
    int status = 0;
    // __cxa_demangle returns memory from malloc, so the pointer frees it with std::free and not
    // delete. When demangling fails, the mangled name is shown instead.
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      &std::free);
    const QString className = QString::fromLatin1(status == 0 && plain ? plain.get() : mangled);
    return className + QStringLiteral(": ") + ErrorText(error);
}

void RunMasterOpening(QWidget *form, const QList<TClientDataSet *> &dataSets, const std::function<void()> &open)
{
    // A throw in the first two steps skips open(), leaving the data sets as they were. The EAbort
    // handler comes first so that a silent abort is not shown as an error.
    try {
        ConvertFieldsForAccess(dataSets);
        ApplyFormStyle(form, false);
        open();
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        ShowError(ErrorWithClassName(error));
    }
}

void CheckMasterRight(const QString &screenKey, const QString &operation)
{
    if (!CheckScreenRight(screenKey, operation))
        RaiseLangError(MasterNoPermissionText);
}

void CompleteNameFields(TDataSet &dataSet, const QString &nameRequiredText, QWidget *focus)
{
    TField *nameA = dataSet.FieldByName(QStringLiteral("Name_a"));
    TField *nameE = dataSet.FieldByName(QStringLiteral("Name_e"));
    QString arabic = nameA->AsString();
    QString english = nameE->AsString();
    // The completion works on copies. ShowErrorAbort leaves by an exception, so the fields are
    // written back only when the names were accepted.
    if (!CompleteNames(arabic, english))
        ShowErrorAbort(nameRequiredText, focus);
    nameA->SetAsString(arabic);
    nameE->SetAsString(english);
}

bool ApplyMasterPost(TClientDataSet &dataSet, const QString &providerName, TAfterApply after)
{
    return ApplyProviderUpdates(dataSet, providerName, true, after);
}

bool ApplyMasterDelete(TClientDataSet &dataSet, const QString &providerName)
{
    if (ApplyProviderUpdates(dataSet, providerName, true))
        return true;
    // Unlike a refused post, which stays pending, a refused delete is undone; otherwise the row
    // would be gone from the window while the server still holds it.
    dataSet.CancelUpdates();
    return false;
}

void ApplyAtOnce(TClientDataSet &dataSet, const QString &providerName)
{
    // The handler copies the provider name because it runs long after this call returns. The cast
    // holds because the handler is set on a TClientDataSet. The result is dropped: a refusal has
    // already been shown.
    dataSet.AfterPost = [providerName](TDataSet &posted) {
        ApplyMasterPost(static_cast<TClientDataSet &>(posted), providerName);
    };
    dataSet.AfterDelete = [providerName](TDataSet &deleted) {
        ApplyMasterDelete(static_cast<TClientDataSet &>(deleted), providerName);
    };
}

namespace {

// The row under the pointer becomes the current one before the action runs.
class TDoubleClickFilter : public QObject
{
public:
    TDoubleClickFilter(QAbstractItemView *grid, std::function<void()> action)
        : QObject(grid),
          m_grid(grid),
          m_action(std::move(action))
    {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        // The filter sits on the viewport, so the event's position is already in the coordinates
        // indexAt expects.
        const QModelIndex index = m_grid->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
        // No cell goes into editing behind the window the action opens.
        if (auto *grid = qobject_cast<TxDBGridBase *>(m_grid))
            grid->DoubleClickTaken();
        // An exception must not travel through Qt's event delivery, so both the row change and the
        // action run inside the guard. A double click below the last row has no valid index: the
        // current row stays and the action still runs on it.
        RunGuarded([&] {
            if (index.isValid())
                m_grid->setCurrentIndex(index);
            m_action();
        });
        // The event stops here, so the view does not handle the same double click as well.
        return true;
    }

private:
    QAbstractItemView *m_grid;
    std::function<void()> m_action;
};

} // namespace

void ShowAsTime(TField *field)
{
    if (!field)
        return;
    field->OnGetText = [](TField &shown, QString &text, bool displayText) {
        // Only the displayed text is replaced; when the text is asked for editing, it is left as
        // it came.
        if (!displayText)
            return;
        text = shown.IsNull() ? QString() : TimeIntToFieldText(shown.AsInteger(), false);
    };
}

void RefuseNegativeAmounts(TDataSet &row, const QString &table, QWidget *window)
{
    for (const TNonNegativeAmount &amount : NonNegativeAmounts()) {
        if (table.compare(QLatin1String(amount.table), Qt::CaseInsensitive) != 0)
            continue;
        const TField *field = row.FindField(QLatin1String(amount.column));
        // Only values below zero go on: null and 0.00 pass, -0.01 is refused.
        if (!field || field->IsNull() || !(field->AsCurrency() < Money()))
            continue;
        QWidget *focus = window;
        // A grid keeps the focus itself. For other windows the nested children are searched too,
        // and the window stays the target when no edit is bound to the column.
        if (window && !qobject_cast<TxDBGridBase *>(window)) {
            for (Tx11dbEdit *edit : window->findChildren<Tx11dbEdit *>()) {
                if (edit->DataField().compare(QLatin1String(amount.column), Qt::CaseInsensitive) == 0) {
                    focus = edit;
                    break;
                }
            }
        }
        ShowErrorAbort(NegativeAmountText(amount), focus);
    }
}

void ShowAsAvailableMark(TField *field)
{
    if (!field)
        return;
    field->OnGetText = [](TField &shown, QString &text, bool displayText) {
        if (displayText && !shown.IsNull())
            text = AvailableMark(shown.AsBoolean());
    };
}

QVBoxLayout *StackWindowParts(QWidget *window, const QList<QWidget *> &parts, QWidget *growing)
{
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the growing part gets stretch 1, so extra height goes to it and the others keep their
    // preferred height.
    for (QWidget *part : parts)
        layout->addWidget(part, part == growing ? 1 : 0);
    return layout;
}

void OnGridDoubleClick(QAbstractItemView *grid, std::function<void()> action)
{
    // Mouse events of an item view arrive at its viewport; a filter on the grid itself would not
    // see the double clicks.
    grid->viewport()->installEventFilter(new TDoubleClickFilter(grid, std::move(action)));
}

Tx11EditButton *NewCodeFilterEdit(QWidget *parent, const char *name,
                                  const std::function<void(Tx11EditButton *)> &onPick)
{
    auto *edit = new Tx11EditButton(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->SetDataEntry(DeInteger);
    // At most nine digits are accepted, so the largest code, 999999999, still fits a 32-bit int.
    // An empty edit is accepted too.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), edit));
    edit->setText(QStringLiteral("0"));
    // Capturing the raw pointer works because the handler is stored in the edit it points to. An
    // empty onPick leaves the button without effect.
    edit->OnButtonClick = [edit, onPick](QObject *) {
        if (onPick)
            onPick(edit);
    };
    return edit;
}

void ShowCodeName(Tx11Label *label, const QString &name)
{
    label->SetCaption_a(name);
    label->SetCaption_e(name);
}

QString LookupText(const QString &table, const QString &field, const QString &criteria)
{
    QVariant found;
    // The call's result is not tested: if found is never filled, the invalid QVariant converts to
    // an empty string.
    ServerDLookup(table, field, criteria, found);
    return found.toString();
}
