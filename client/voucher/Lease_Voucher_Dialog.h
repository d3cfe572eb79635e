#pragma once

// The one dialog of the five lease vouchers (TLeaseVoucherKind): one row of Vouchers, a new one
// (voucher number 0) or a saved one. Saving numbers it through the server, which may give it
// another number than the one proposed, applies it, has the server recompute the lease, loads it
// again, prints it and closes. A refused save (the dialog's own checks or the server's) is shown
// and keeps everything the user typed.
//
// The figures beside the voucher that ask the server (tenant name, balances, lease figure, dues,
// issuer, pay-method name) are asked once per voucher shown and kept, not on every calculation.

#include "client/Window_Base.h"
#include "client/voucher/Lease_Voucher_Rules.h"
#include "core/Money.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

class QTimeEdit;
class TClientDataSet;
class TDataSource;
class TField;
class Tx11Form;
class Tx11Label;
class Tx11dbEdit;
class Tx11dbEditButton;

// What an opener gives the dialog.
struct TLeaseVoucherOpening
{
    int LeaseId = 0;
    int TenantId = 0;
    int UnitId = 0;
    int VoucherNo = 0; // 0: a new voucher
    // The lease's insurance collected and refunded (the insurance dialogs' proposals).
    Money InsuranceCredits;
    Money InsuranceDebits;
};

class TLeaseVoucherDialog : public QDialog, private TWindowKeep
{
    Q_OBJECT

public:
    TLeaseVoucherDialog(TLeaseVoucherKind kind, const TLeaseVoucherOpening &opening, QWidget *parent = nullptr);

    const TLeaseVoucherMember &Member() const { return m_member; }
    Tx11Form *Fx() const { return m_fx; }
    TClientDataSet *Data() const { return m_data.get(); }
    // The voucher shown: the opener's number, then the number the server gave a saved one.
    int VoucherNo() const { return m_opening.VoucherNo; }

    // The commands of the buttons.
    void Save();
    void CancelEdit();
    // Prints the voucher shown; false when nothing was printed.
    bool Print();

    // The pickers of the buttons beside the edits.
    void PickPayMethod();
    void PickBank();
    void PickCardType();
    void PickVoucherDate();
    void PickCheckDate();

    // How many times the figures were asked of the server (once per voucher shown).
    int FigureLoads() const { return m_figureLoads; }

private:
    struct TFigures
    {
        QString Key; // the voucher they belong to
        QString TenantName;
        Money TenantBalance;
        QString LeaseDues;
        Money Dues;
        QString UserName;
        QString PayMethodName;
        QString CardName;
    };

    void BuildFields();
    void BuildControls();
    void BuildTexts();
    void BindEvents();
    void FormOpen(bool &cancel);
    void OpenVoucher();
    void NewRecord();
    void BeforeEdit();
    void BeforePost();
    void CalcFields();
    void LoadFigures();
    QString FiguresKey() const;
    void ApplyPayMethod();
    bool EnsureEditing();
    void SetPayMethod(int payMethod, const QString &name);
    void TimeChanged();
    Money Amount(const char *field) const;
    TField *Field(const char *name) const;

    const TLeaseVoucherMember &m_member;
    TLeaseVoucherOpening m_opening;
    Tx11Form *m_fx = nullptr;
    std::unique_ptr<TClientDataSet> &m_data;
    std::unique_ptr<TDataSource> &m_source;
    TFigures m_figures;
    int m_figureLoads = 0;
    bool m_loadingTime = false;
    bool m_settingNew = false;

    QTimeEdit *m_time = nullptr;
    Tx11dbEdit *m_checkId = nullptr;
    Tx11dbEditButton *m_checkDate = nullptr;
    Tx11dbEditButton *m_checkBank = nullptr;
    Tx11dbEditButton *m_cardType = nullptr;
    Tx11dbEditButton *m_payMethod = nullptr;
    Tx11Label *m_payMethodName = nullptr;
    Tx11Label *m_cardName = nullptr;
    QWidget *m_amountEdit = nullptr;
    // The edits that only show: the lease, the tenant, the figures and the voucher number.
    QList<QWidget *> m_shownOnly;
};
