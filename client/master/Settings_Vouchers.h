#pragma once

// The voucher footer screen (screen key "Settings_Vouchers"): the five footer lines of
// collection vouchers and the five of outlay vouchers. Opening reads them from the server
// (TUserSecurity.GetVoucherFooter, LoadVoucherFooters) into FirmInfo, which the window shows; Ok
// sends all ten, empty lines included (SaveVoucherFooter), and closes. At most one is open. A
// child window of the main form of fixed size.
//
// When the footers cannot be read the window does not open: its empty edits would otherwise
// blank the server's footers at the next Ok.

#include <QList>
#include <QWidget>

class Tx11Edit;
class Tx11Form;

class TSettingsVouchers : public QWidget
{
    Q_OBJECT

public:
    explicit TSettingsVouchers(QWidget *parent = nullptr);

    Tx11Form *Fx() const { return m_fx; }

    const QList<Tx11Edit *> &Footers() const { return m_footers; }

    void OkClick();
    void CancelClick();

private:
    Tx11Form *m_fx = nullptr;
    QList<Tx11Edit *> m_footers;
};

// The ten footer edits with their labels on the page, in FooterControlNames order, showing
// FirmInfo's footers.
QList<Tx11Edit *> AddFooterEdits(QWidget *page);

// The edits' texts to the server, then into FirmInfo's footers.
void SaveVoucherFooters(const QList<Tx11Edit *> &edits);

// "Open" right on Settings_Vouchers (refused: nothing opens and nothing is said); nothing happens
// either while a "SettingsVouchers" window is open. A failure to read the footers is shown and
// opens nothing.
void ShowSettingsVouchers();
