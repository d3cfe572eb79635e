#pragma once

// The form controller: one per form, present on every screen and dialog. It owns the form's
// bilingual behaviour (its Arabic and English captions, the switch between right-to-left Arabic
// and left-to-right English, its numbered texts and menu captions) and takes part in the form's
// events: the saved place and size, the background texture, BeforeOpen, the first activation,
// the close checks and freeing the form when it closes.
//
// A form is built in code: it creates its controls (a form built right-to-left sets its
// reading order now), then its controller, fills the controller's captions, options, texts,
// menu captions and data sets, and calls Loaded(). Until Loaded() (or the first show, which
// calls it when the form did not) the controller is loading: the language setter does nothing.
// Loaded() restores the saved layout and switches the form to the application's language.
//
// The form's own handlers (showEvent, closeEvent, resizeEvent, paintEvent) run after the
// controller's work on the same event: a closeEvent may still refuse the close or clear
// Qt::WA_DeleteOnClose, and the form's own painting is drawn over the texture. The form's own
// activation handler is given to the controller (OnActivate), which calls it by the rules of
// FoAutoCenter.

#include "core/Pellix11_BiStrings.h"
#include "widgets/Pellix11_IniForm.h"
#include "widgets/Pellix11_MenuItems.h"
#include "widgets/Pellix11_ReadingOrder.h"

#include <QFlags>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class TDataSet;

// The options of a form controller; as a byte, bit n is the option's position in this list.
enum TxFormOption {
    FoAutoCenter = 0x01, // centre the form; its activation handler runs on the first activation only
    FoSavePosition = 0x02, // keep the form's place in the settings file
    FoSaveSize = 0x04, // keep the form's size and maximized state
    FoRefreshData = 0x08, // refresh the unmodified data sets on the first activation
    FoCheckModified = 0x10, // refuse closing over a data set with unsaved changes
    FoAutoFree = 0x20, // free the form when it closes
};
Q_DECLARE_FLAGS(TxFormOptions, TxFormOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TxFormOptions)

// "Please save or cancel changes first." (Arabic when arabic is true): why a form with unsaved
// changes stays open (FoCheckModified).
QString SaveOrCancelChangesText(bool arabic);

// BeforeOpen and BeforeClose: setting cancel stops the opening (or closing).
using TxFormOpenCloseEvent = std::function<void(QObject *sender, bool &cancel)>;

// The place and size RestoreLayout gives a form.
struct TxRestoredLayout
{
    QRect bounds; // left and top of the frame, width and height of the contents
    bool maximized = false; // maximize after setting the bounds

    bool operator==(const TxRestoredLayout &) const = default;
};

// The arithmetic of RestoreLayout, from the form's current bounds, the stored layout (as
// ReadFormLayout gives it, with the form's minimum size as the default width and height) and the
// screen:
//  - FoSaveSize: the stored width and height; a stored 0 keeps the current one;
//  - FoSavePosition: the stored left and top;
//  - FoAutoCenter, or left and top both 0: centred across, and down by a third of the free
//    height: left = screen.x + (screen width - width) / 2, top = screen.y + (screen height -
//    height) / 3, truncated toward zero (a form wider than the screen gets a negative left);
//  - FoSaveSize and the stored maximized state: maximized after the bounds are set.
TxRestoredLayout RestoreFormLayout(TxFormOptions options, const QRect &current, const TxFormLayout &stored,
                                   const QRect &screen);

// The form a widget is on: the nearest widget (itself included) that carries a Tx11Form, else
// its window. nullptr for nullptr.
QWidget *ParentForm(const QWidget *widget);

// The form of a control takes the focus from an editor of its own, so that the editor's focus-out
// finishes its editing (and writes its text into its field) before the control acts. Nothing
// when the control is a window of its own or no editor of its form has the focus.
void TakeFocusFromFormEditor(const QWidget *control);

class Tx11Form : public QObject
{
    Q_OBJECT

public:
    // The owner must be a widget (the form) without a controller. Otherwise the error
    // ".Create: Only Allowed for TForm classes." or ".Create: Only one TxForm class is allowed
    // for each form." is shown and the silent abort raised. The form gets a reading order of its
    // own (it no longer follows the application by itself); its current caption becomes the
    // caption of its language, the other caption is emptied; Options start as FoAutoCenter, or
    // FoSavePosition | FoSaveSize for a form in an MDI area or holding one. The controller is
    // named "Fx" (the second part of its settings section).
    explicit Tx11Form(QObject *owner);
    // Saves the form's place and size (by the options) and lets go of the form's events. A
    // failure to write the settings file is written to the trace log.
    ~Tx11Form() override;

    // The controller of a form; nullptr when it has none.
    static Tx11Form *Of(const QWidget *form);
    QWidget *Form() const { return m_form; }

    // Ends the loading: links the menu captions, takes part in the form's events, restores the
    // layout and switches the form to the application's language. Later calls do nothing.
    void Loaded();
    bool IsLoading() const { return m_loading; }

    // The captions. A caption of the form's current language is shown at once, in the title bar
    // without the blanks it may begin or end with.
    const QString &Caption_a() const { return m_caption_a; }
    void SetCaption_a(const QString &caption);
    const QString &Caption_e() const { return m_caption_e; }
    void SetCaption_e(const QString &caption);

    // The language switch: bdRightToLeft is Arabic, bdLeftToRight English. Nothing happens while
    // loading, while LangLocked, for the current language, or when the form already reads in the
    // wanted direction. Otherwise the form (keeping its visibility, without repainting midway)
    // gets the reading order, its caption and menu captions change and its layout mirrors; an
    // active form then raises OnLangChange.
    TBiDiMode Language() const { return m_language; }
    void SetLanguage(TBiDiMode language);
    bool LangLocked() const { return m_langLocked; }
    void SetLangLocked(bool locked) { m_langLocked = locked; }

    // Stored only; the events read them when they happen.
    TxFormOptions Options() const { return m_options; }
    void SetOptions(TxFormOptions options) { m_options = options; }

    // The background picture, stretched over the form or tiled from the top left corner. A null
    // picture (or one without width or height) paints nothing.
    const QPixmap &Texture() const { return m_texture; }
    void SetTexture(const QPixmap &texture);
    bool Tile() const { return m_tile; }
    void SetTile(bool tile);

    // Free text lines for the form's own code.
    QStringList &Strings() { return m_strings; }
    void SetStrings(const QStringList &strings) { m_strings = strings; }

    // The form's numbered texts; SetBiStrings copies the table.
    TxBiStrings &BiStrings() { return m_biStrings; }
    const TxBiStrings &BiStrings() const { return m_biStrings; }
    void SetBiStrings(const TxBiStrings &table) { m_biStrings.Assign(&table); }
    // The text of item id in the application's language (TxBiStrings::GetText).
    QString GetText(qint32 id) const { return m_biStrings.GetText(id); }

    TxBiMenuItems &BiMenuItems() { return m_menuItems; }

    // The settings section of the form's layout: the form's name when the controller was
    // created (its class name when it had none), ".", the controller's name.
    QString LayoutSection() const;
    // Applies RestoreFormLayout to the form, fitted into its screen or MDI area
    // (FitWindowBounds).
    void RestoreLayout();
    // The size the form opens at when none is stored; its minimum size unless set.
    void SetFirstSize(const QSize &size) { m_firstSize = size; }
    // Write the place (FoSavePosition) and the size (FoSaveSize); a maximized form writes its
    // normal bounds. Raise Exception when the settings file cannot be written.
    void SavePosition();
    void SaveSize();

    // The data sets of the form in the order the close check and the refresh walk them, each
    // with the name the close message gives. A data set that is destroyed leaves the list.
    void AddDataSet(TDataSet *dataSet, const QString &name);
    void RemoveDataSet(TDataSet *dataSet);

    // The close checks (FoCheckModified): false, after the message, when a data set holds
    // unsaved changes. The form's Close event runs them; code that closes a dialog without a
    // Close event (QDialog::done, accept, reject) asks here first.
    bool CloseQuery();

    // Raised on the form's first show (with the layout restored just before), with the form as
    // sender; cancel closes the form again once it is shown. Later shows raise nothing.
    TxFormOpenCloseEvent BeforeOpen;
    // Kept for the form's code; the controller does not raise it.
    TxFormOpenCloseEvent BeforeClose;
    // Raised after a language switch of an active form, with the controller as sender.
    std::function<void(QObject *sender)> OnLangChange;
    // The form's own activation handler (sender: the form). With FoAutoCenter at Loaded() it
    // runs on the first activation only, after the refresh of the data sets; otherwise on every
    // activation.
    std::function<void(QObject *sender)> OnActivate;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class DataSetWatch;
    struct DataSetEntry
    {
        TDataSet *dataSet;
        QString name;
    };

    void FormShow();
    void FormActivate();
    bool FormCloseQuery();
    void FormClose();
    void FormResize();
    void PaintTexture();

    bool handleCloseEvent(QEvent *event);
    void refreshDataSets();
    std::optional<QString> firstModifiedDataSet() const;
    void forgetDataSet(TDataSet *dataSet);
    void saveLayoutOnDestroy();
    QWidget *layoutPlace() const;
    QRect layoutBounds() const;

    QPointer<QWidget> m_form;
    QString m_formName;
    QString m_caption_a;
    QString m_caption_e;
    TBiDiMode m_language = bdLeftToRight;
    bool m_langLocked = false;
    TxFormOptions m_options = FoAutoCenter | FoSavePosition | FoSaveSize;
    QPixmap m_texture;
    bool m_tile = false;
    QStringList m_strings;
    TxBiStrings m_biStrings;
    TxBiMenuItems m_menuItems;
    QList<DataSetEntry> m_dataSets;
    std::unique_ptr<DataSetWatch> m_dataSetWatch;
    bool m_loading = true;
    bool m_firstActivation = true;
    bool m_opened = false; // the first show has run RestoreLayout and BeforeOpen
    bool m_activateHooked = false;
    std::optional<QSize> m_firstSize;
    QPointer<QWidget> m_place; // the window whose place and size were restored
    QRect m_mdiNormalBounds; // the last normal place and size of an MDI window
    QSize m_builtSize; // the form's size when it was loaded, outside any MDI area
};
