#include "widgets/Pellix11_Form.h"

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "data/ClientDataSet.h"
#include "data/DataSet.h"
#include "data/DataSetObserver.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls_Edits.h"
#include "widgets/Window_Fit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <optional>

namespace {

const QString kNotAForm = QStringLiteral(".Create: Only Allowed for TForm classes.");
const QString kSecondController = QStringLiteral(".Create: Only one TxForm class is allowed for each form.");

// A form inside an MDI area, or one holding an MDI area.
bool isMdiForm(const QWidget *form)
{
    return qobject_cast<const QMdiSubWindow *>(form) != nullptr
        || qobject_cast<const QMdiSubWindow *>(form->parentWidget()) != nullptr
        || form->findChild<QMdiArea *>() != nullptr;
}

// The widget whose place and size are the form's: the MDI sub-window of a form shown in an MDI
// area, else the form.
QWidget *placeOf(QWidget *form)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        return sub;
    return form;
}

// The area a form is centred in: the MDI area's viewport for an MDI sub-window, else the
// screen the form is on.
QRect centringArea(const QWidget *place)
{
    if (qobject_cast<const QMdiSubWindow *>(place) && place->parentWidget())
        return QRect(QPoint(0, 0), place->parentWidget()->size());
    QScreen *screen = place->screen() ? place->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}

// The normal bounds of a window: left and top of the frame, size of the contents. For a
// maximized window the bounds it goes back to.
QRect normalBounds(const QWidget *place)
{
    const QRect normal = place->isMaximized() ? place->normalGeometry() : QRect();
    if (!normal.isValid())
        return QRect(place->pos(), place->size());
    // normalGeometry() excludes the window frame; the stored place includes it, as pos() does.
    const QPoint frame = place->geometry().topLeft() - place->pos();
    return QRect(normal.topLeft() - frame, normal.size());
}

void applyLayout(QWidget *place, const TxRestoredLayout &layout)
{
    const bool wasMaximized = place->isMaximized();
    if (wasMaximized)
        place->setWindowState(place->windowState() & ~Qt::WindowMaximized);
    place->move(layout.bounds.topLeft());
    place->resize(layout.bounds.size());
    if (layout.maximized || wasMaximized)
        place->setWindowState(place->windowState() | Qt::WindowMaximized);
}

// Unsaved work: a field changed in the edit buffer, a record being edited or inserted, or
// changes in a client data set's log that have not been applied.
bool holdsChanges(const TDataSet &dataSet)
{
    if (dataSet.Modified() || dataSet.State() == dsEdit || dataSet.State() == dsInsert)
        return true;
    const auto *client = dynamic_cast<const TClientDataSet *>(&dataSet);
    return client && client->ChangeCount() > 0;
}

void resetCursor()
{
    while (QGuiApplication::overrideCursor())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace

// Drops a data set from the controller's list when it is destroyed.
class Tx11Form::DataSetWatch : public TDataSetObserver
{
public:
    explicit DataSetWatch(Tx11Form *owner) : m_owner(owner) {}
    void DataSetDestroyed(TDataSet &dataSet) override { m_owner->forgetDataSet(&dataSet); }

private:
    Tx11Form *m_owner;
};

// ---------------------------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------------------------

TxRestoredLayout RestoreFormLayout(TxFormOptions options, const QRect &current, const TxFormLayout &stored,
                                   const QRect &screen)
{
    int left = current.x();
    int top = current.y();
    int width = current.width();
    int height = current.height();
    if (options & FoSaveSize) {
        width = stored.width != 0 ? stored.width : current.width();
        height = stored.height != 0 ? stored.height : current.height();
    }
    if (options & FoSavePosition) {
        left = stored.left;
        top = stored.top;
    }
    if ((options & FoAutoCenter) || (left == 0 && top == 0)) {
        left = screen.x() + (screen.width() - width) / 2;
        top = screen.y() + (screen.height() - height) / 3;
    }
    TxRestoredLayout result;
    result.bounds = QRect(left, top, width, height);
    result.maximized = (options & FoSaveSize) && stored.maximized;
    return result;
}

QWidget *ParentForm(const QWidget *widget)
{
    for (auto *w = const_cast<QWidget *>(widget); w; w = w->parentWidget()) {
        if (w->isWindow() || Tx11Form::Of(w))
            return w;
    }
    return nullptr;
}

void TakeFocusFromFormEditor(const QWidget *control)
{
    // A control that leaves its form (SetLeavesEditorsAlone) leaves its editors as they are.
    if (!control || control->isWindow() || control->property(LeavesEditorsAloneProperty).toBool())
        return;
    QWidget *form = ParentForm(control);
    QWidget *focused = QApplication::focusWidget();
    if (!form || !focused || focused == form || !form->isAncestorOf(focused))
        return;
    form->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Tx11Form
// ---------------------------------------------------------------------------------------------

Tx11Form::Tx11Form(QObject *owner) : QObject(owner), m_dataSetWatch(std::make_unique<DataSetWatch>(this))
{
    auto *form = qobject_cast<QWidget *>(owner);
    if (!form)
        ShowErrorAbort(objectName() + kNotAForm, nullptr);
    const QList<Tx11Form *> controllers = form->findChildren<Tx11Form *>(Qt::FindDirectChildrenOnly);
    for (const Tx11Form *other : controllers) {
        if (other != this)
            ShowErrorAbort(objectName() + kSecondController, nullptr);
    }
    m_form = form;
    m_formName = form->objectName().isEmpty() ? QString::fromLatin1(form->metaObject()->className())
                                              : form->objectName();
    setObjectName(QStringLiteral("Fx"));
    // The form keeps the reading order it has now; from here on only the language switch
    // changes it.
    SetParentBiDiMode(form, false);
    m_options = isMdiForm(form) ? TxFormOptions(FoSavePosition | FoSaveSize) : TxFormOptions(FoAutoCenter);
    if (BiDiModeOf(form) == bdRightToLeft) {
        m_language = bdRightToLeft;
        m_caption_a = form->windowTitle();
    } else {
        m_language = bdLeftToRight;
        m_caption_e = form->windowTitle();
    }
    m_menuItems.SetOwner(this);
    form->installEventFilter(this);
}

Tx11Form::~Tx11Form()
{
    for (const DataSetEntry &entry : std::as_const(m_dataSets))
        entry.dataSet->RemoveObserver(m_dataSetWatch.get());
    if (m_place && m_place != m_form)
        m_place->removeEventFilter(this);
    if (!m_form)
        return;
    m_form->removeEventFilter(this);
    saveLayoutOnDestroy();
}

Tx11Form *Tx11Form::Of(const QWidget *form)
{
    return form ? form->findChild<Tx11Form *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void Tx11Form::Loaded()
{
    if (!m_loading || !m_form)
        return;
    m_menuItems.LinkItems(m_form);
    m_activateHooked = m_options.testFlag(FoAutoCenter);
    RestoreLayout();
    m_loading = false;
    SetLanguage(IsRightToLeft() ? bdRightToLeft : bdLeftToRight);
}

void Tx11Form::SetCaption_a(const QString &caption)
{
    if (caption == m_caption_a)
        return;
    m_caption_a = caption;
    if (m_language == bdRightToLeft && m_form)
        m_form->setWindowTitle(caption.trimmed());
}

void Tx11Form::SetCaption_e(const QString &caption)
{
    if (caption == m_caption_e)
        return;
    m_caption_e = caption;
    if (m_language != bdRightToLeft && m_form)
        m_form->setWindowTitle(caption.trimmed());
}

void Tx11Form::SetLanguage(TBiDiMode language)
{
    if (m_loading || m_langLocked || !m_form)
        return;
    const TBiDiMode formMode = BiDiModeOf(m_form);
    if (language == m_language || (language == bdLeftToRight && formMode != bdRightToLeft)
        || (language == bdRightToLeft && formMode == bdRightToLeft))
        return;
    // Hiding the form would end a dialog's modal loop; the form only stops repainting while
    // its controls change.
    const bool updates = m_form->updatesEnabled();
    m_form->setUpdatesEnabled(false);
    m_language = language;
    const bool arabic = language == bdRightToLeft;
    // The layout direction mirrors the form's layouts at every depth.
    SetBiDiMode(m_form, arabic ? bdRightToLeft : bdLeftToRight);
    // The title bar shows the caption without the blanks some captions begin with.
    m_form->setWindowTitle((arabic ? m_caption_a : m_caption_e).trimmed());
    m_menuItems.UpdateCaptions();
    m_form->setUpdatesEnabled(updates);
    if (m_form->isActiveWindow() && OnLangChange)
        OnLangChange(this);
}

void Tx11Form::SetTexture(const QPixmap &texture)
{
    m_texture = texture;
    if (m_form)
        m_form->update();
}

void Tx11Form::SetTile(bool tile)
{
    m_tile = tile;
    if (m_form)
        m_form->update();
}

QString Tx11Form::LayoutSection() const
{
    return FormLayoutSection(m_formName, objectName());
}

void Tx11Form::RestoreLayout()
{
    if (!m_form)
        return;
    QWidget *place = placeOf(m_form);
    if (place != m_place && place != m_form)
        place->installEventFilter(this);
    m_place = place;
    // A window nobody sized yet would get its natural size when shown; that is its current size.
    if (place->isWindow() && !place->isVisible() && !place->testAttribute(Qt::WA_Resized))
        place->adjustSize();
    // The size the form was built at, before any MDI area sized it.
    if (place == m_form && m_form->testAttribute(Qt::WA_Resized) && !m_form->isVisible())
        m_builtSize = m_form->size();
    const TxFormLayout stored = ReadFormLayout(LayoutSection(), m_firstSize.value_or(m_form->minimumSize()));
    TxRestoredLayout layout = RestoreFormLayout(m_options, layoutBounds(), stored, centringArea(place));
    // Whatever was stored or designed, the window opens inside its screen (or MDI area) and
    // large enough for its controls; a dialog of fixed size keeps it.
    layout.bounds = FitIntoWindowArea(place, layout.bounds);
    applyLayout(place, layout);
}

QWidget *Tx11Form::layoutPlace() const
{
    // While an MDI window is being freed it is no longer known as one, but it still holds the
    // place and size the form had.
    if (m_place && (m_place == m_form || m_form->parentWidget() == m_place))
        return m_place;
    return placeOf(m_form);
}

QRect Tx11Form::layoutBounds() const
{
    QWidget *place = layoutPlace();
    if (place == m_form || !place->isMaximized())
        return normalBounds(place);
    // A maximized MDI window has no normal geometry of its own: the one it last had serves, or,
    // for one the area opened maximized, the size the form was built at within its frame.
    if (m_mdiNormalBounds.isValid())
        return m_mdiNormalBounds;
    if (m_builtSize.isValid())
        return QRect(place->pos(), m_builtSize + (place->size() - m_form->size()));
    return normalBounds(place);
}

void Tx11Form::SavePosition()
{
    if (!m_form || !m_options.testFlag(FoSavePosition))
        return;
    const QRect bounds = layoutBounds();
    WriteIni(LayoutSection(), QStringLiteral("Left"), bounds.x());
    WriteIni(LayoutSection(), QStringLiteral("Top"), bounds.y());
}

void Tx11Form::SaveSize()
{
    if (!m_form || !m_options.testFlag(FoSaveSize))
        return;
    QWidget *place = layoutPlace();
    const QRect bounds = layoutBounds();
    WriteIni(LayoutSection(), QStringLiteral("Width"), bounds.width());
    WriteIni(LayoutSection(), QStringLiteral("Height"), bounds.height());
    WriteIni(LayoutSection(), QStringLiteral("Maximized"), place->isMaximized());
}

void Tx11Form::saveLayoutOnDestroy()
{
    // A controller whose form never finished building has no layout of the form's to keep.
    if (m_loading)
        return;
    try {
        SavePosition();
        SaveSize();
    } catch (const Exception &error) {
        WriteLog(LayoutSection() + QStringLiteral(": ") + error.message());
    }
}

void Tx11Form::AddDataSet(TDataSet *dataSet, const QString &name)
{
    if (!dataSet)
        return;
    RemoveDataSet(dataSet);
    m_dataSets.append(DataSetEntry{dataSet, name});
    dataSet->AddObserver(m_dataSetWatch.get());
}

void Tx11Form::RemoveDataSet(TDataSet *dataSet)
{
    for (qsizetype i = 0; i < m_dataSets.size(); ++i) {
        if (m_dataSets.at(i).dataSet == dataSet) {
            dataSet->RemoveObserver(m_dataSetWatch.get());
            m_dataSets.removeAt(i);
            return;
        }
    }
}

void Tx11Form::forgetDataSet(TDataSet *dataSet)
{
    m_dataSets.removeIf([dataSet](const DataSetEntry &entry) { return entry.dataSet == dataSet; });
}

bool Tx11Form::CloseQuery()
{
    try {
        return FormCloseQuery();
    } catch (...) {
        // The silent abort after the message (or any other error, shown here) refuses the close.
        ShowCurrentException();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The form's events
// ---------------------------------------------------------------------------------------------

bool Tx11Form::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_place && watched != m_form) {
        // The MDI window's normal place and size, kept while it is neither maximized nor
        // minimized.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !m_place->isMaximized()
            && !m_place->isMinimized())
            m_mdiNormalBounds = QRect(m_place->pos(), m_place->size());
        return false;
    }
    if (watched != m_form)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // A spontaneous show is a window coming back from being minimized.
        if (!event->spontaneous()) {
            Loaded();
            FormShow();
        }
        break;
    case QEvent::WindowActivate:
        if (!m_loading)
            FormActivate();
        break;
    case QEvent::Paint:
        PaintTexture();
        break;
    case QEvent::Resize:
        if (!m_loading)
            FormResize();
        break;
    case QEvent::Close:
        if (!m_loading)
            return handleCloseEvent(event);
        break;
    default:
        break;
    }
    return false;
}

void Tx11Form::FormShow()
{
    // The opening runs once per form. A later show (a window maximized or restored, its MDI area
    // maximizing it, a hidden dialog shown again) must not open the form's data again over
    // unsaved work; and the layout's own maximizing shows the window again while this runs.
    if (m_opened)
        return;
    m_opened = true;
    RestoreLayout();
    if (!BeforeOpen)
        return;
    bool cancel = false;
    const bool ok = RunGuarded([this, &cancel] { BeforeOpen(m_form, cancel); });
    // A form whose opening failed is closed like one whose opening was cancelled.
    if (cancel || !ok) {
        QMetaObject::invokeMethod(m_form, &QWidget::close, Qt::QueuedConnection);
        resetCursor();
    }
}

void Tx11Form::FormActivate()
{
    if (m_activateHooked) {
        if (!m_firstActivation)
            return;
        m_firstActivation = false;
        if (m_options.testFlag(FoRefreshData))
            refreshDataSets();
    }
    if (OnActivate)
        RunGuarded([this] { OnActivate(m_form); });
}

void Tx11Form::refreshDataSets()
{
    // A copy: a refresh may run code that changes the list.
    const QList<DataSetEntry> dataSets = m_dataSets;
    for (const DataSetEntry &entry : dataSets) {
        if (!entry.dataSet->Active() || holdsChanges(*entry.dataSet))
            continue;
        try {
            entry.dataSet->Refresh();
        } catch (...) {
            // A data set that cannot be refreshed keeps the rows it has.
        }
    }
}

std::optional<QString> Tx11Form::firstModifiedDataSet() const
{
    for (const DataSetEntry &entry : m_dataSets) {
        if (holdsChanges(*entry.dataSet))
            return entry.name;
    }
    return std::nullopt;
}

QString SaveOrCancelChangesText(bool arabic)
{
    return arabic ? QStringLiteral("من فضلك قم بحفظ أو إهمال التعديلات أولاً.")
                  : QStringLiteral("Please save or cancel changes first.");
}

bool Tx11Form::FormCloseQuery()
{
    if (!m_options.testFlag(FoCheckModified))
        return true;
    const std::optional<QString> name = firstModifiedDataSet();
    if (!name)
        return true;
    const bool arabic = BiDiModeOf(m_form) == bdRightToLeft;
    ShowErrorAbort(*name + QStringLiteral("\r\n") + SaveOrCancelChangesText(arabic), nullptr);
}

bool Tx11Form::handleCloseEvent(QEvent *event)
{
    if (!CloseQuery()) {
        event->ignore();
        return true;
    }
    FormClose();
    return false;
}

void Tx11Form::FormClose()
{
    // The form's own closeEvent runs next and may still clear the attribute (keep the form).
    if (m_options.testFlag(FoAutoFree))
        m_form->setAttribute(Qt::WA_DeleteOnClose, true);
}

void Tx11Form::FormResize()
{
    // A stretched texture changes with the size, a tiled one shows more tiles.
    if (!m_texture.isNull())
        m_form->update();
}

void Tx11Form::PaintTexture()
{
    if (m_texture.isNull() || !m_form)
        return;
    QPainter painter(m_form);
    if (m_tile)
        painter.drawTiledPixmap(m_form->rect(), m_texture);
    else
        painter.drawPixmap(m_form->rect(), m_texture);
}
