#pragma once

// The firm information screen (screen key "Settings_Firm"): the firm's name, address, phone and
// fax of FirmInfo, sent to the server's firm rows with TUserSecurity.SaveFirmInfo. A blank edit
// keeps its old text. A child window of the main form of fixed size; Ok (Enter) saves and
// closes, Cancel (Esc) closes. A save the server refuses is shown and the window stays open with
// what was typed.
//
// Also here, shared by the three settings windows: the Ok and Cancel row and the showing of a
// settings window as a child window of the main form.

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class Tx11Edit;
class Tx11Form;
struct TFirmInfo;

class TSettingsFirm : public QWidget
{
    Q_OBJECT

public:
    explicit TSettingsFirm(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }

    void OkClick();
    void CancelClick();

private:
    Tx11Form *m_fx = nullptr;
    QList<Tx11Edit *> m_edits;
};

// "Open" right on Settings_Firm (refused: nothing opens and nothing is said), then the window.
void ShowSettingsFirm();

// ---- Shared by the settings windows -------------------------------------------------------

// A row with "Ok" / "موافق" (BtnOk, also on Enter) and "Cancel" / "إهمال" (BtnCancel, also on
// Esc) for the bottom of the form. The handlers may raise: an error is shown and the form stays.
QWidget *NewOkCancelBar(QWidget *form, std::function<void()> ok, std::function<void()> cancel);

// An edit of a settings form, named, free in width.
Tx11Edit *NewSettingsEdit(QWidget *parent, const char *name, int maxLength);
// The texts of the edits.
QStringList EditTexts(const QList<Tx11Edit *> &edits);

// TUserSecurity.SaveFirmInfo of the record's name, fax, phone and address (the server's order).
void SendFirmTexts(const TFirmInfo &firm);

// ShowMasterForm of the window `make` builds, which keeps its designed size; its child-window
// frame stands at the place. An error of `make` (a refusal of the server while reading what the
// window shows) is shown and opens nothing.
void ShowSettingsWindow(const QString &screenKey, const std::function<QWidget *()> &make, const QPoint &place);
