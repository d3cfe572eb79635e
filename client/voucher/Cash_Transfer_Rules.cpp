/*
 * Supplies what differs between rent and insurance transfers, and the checks, texts and SQL the
 * transfer windows use. Each member record is built once and handed out by reference;
 * TransferListSql takes its table from it and TransferUserBalance its server method. CheckTransfer
 * yields a fault that TransferFaultText turns into the message shown.
 */
#include "client/voucher/Cash_Transfer_Rules.h"

#include "client/MethodAdminClient.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Voucher_Texts.h"

namespace {

TCashTransferMember MakeRent()
{
    TCashTransferMember m;
    m.dialogKey = QStringLiteral("New_Cash_Transfer");
    m.listKey = QStringLiteral("Cash_Transfer");
    // Copied from dialogKey, so it must come after that assignment.
    m.newKey = m.dialogKey;
    m.newOperation = QStringLiteral("Add");
    m.listFormName = QStringLiteral("CashTransfer");
    m.table = QStringLiteral("CashTransfer");
    m.dialogCaptionA = QStringLiteral("  سند تحويل مالية ");
    m.dialogCaptionE = QStringLiteral("  New Cash Transfer");
    m.listCaptionA = QStringLiteral("تحويلات مالية");
    m.listCaptionE = QStringLiteral(" Transfer Vouchers");
    m.report = QStringLiteral("13");
    m.balance = &TMethodAdminClient::CashAmountUser;
    return m;
}

TCashTransferMember MakeInsurance()
{
    TCashTransferMember m;
    // Selects the insurance methods for saving and deleting in the windows.
    m.insurance = true;
    m.dialogKey = QStringLiteral("New_Cash_Insurance_Transfer");
    m.listKey = QStringLiteral("Cash_Insurance_Transfer");
    m.newKey = m.listKey;
    m.newOperation = QStringLiteral("Delete");
    m.listFormName = QStringLiteral("CashInsuranceTransfer");
    m.table = QStringLiteral("CashInsuranceTransfer");
    m.dialogCaptionA = QStringLiteral("  سند تحويل مالية تأمين");
    m.dialogCaptionE = QStringLiteral("  New Cash Insurance Transfer");
    m.listCaptionA = QStringLiteral("تحويلات مالية تأمين");
    m.listCaptionE = QStringLiteral(" Transfer Insurance Vouchers");
    m.report = QStringLiteral("14");
    m.balance = &TMethodAdminClient::CashInsuranceAmountUser;
    return m;
}

} // namespace

const TCashTransferMember &RentCashTransfer()
{
    // Built on the first call and kept until the program ends, so windows may hold the reference.
    static const TCashTransferMember member = MakeRent();
    return member;
}

const TCashTransferMember &InsuranceCashTransfer()
{
    static const TCashTransferMember member = MakeInsurance();
    return member;
}

// Reports the first fault only. The order matters: with no user picked, 0 and 0 give MissingUser,
// not SameUser. Users 3 and 3 give SameUser; 3 and 4 with amount 0 give Amount.
TTransferFault CheckTransfer(const TTransferInput &input)
{
    if (input.userFrom <= 0 || input.userTo <= 0)
        return TTransferFault::MissingUser;
    if (input.userFrom == input.userTo)
        return TTransferFault::SameUser;
    if (input.amount <= Money())
        return TTransferFault::Amount;
    return TTransferFault::None;
}

QString TransferFaultText(TTransferFault fault)
{
    switch (fault) {
    case TTransferFault::None:
        break;
    case TTransferFault::MissingUser:
        return LangText(QStringLiteral(" رقم المستخدم غير صحيح"), QStringLiteral("InValid From user  or To user."));
    case TTransferFault::SameUser:
        return LangText(QStringLiteral("لا يمكن عمل تحويل نقدى لنفس المستخدم."),
                        QStringLiteral("Cann't Transfer cash to the same user."));
    case TTransferFault::Amount:
        return CashVoucherAmountText();
    }
    // Reached for None, which has no text.
    return QString();
}

QString TransferListSql(const TCashTransferMember &member, int day)
{
    const QString &t = member.table;
    QString where;
    AddWhereCondition(t + QStringLiteral(".Transfer_date=") + QString::number(day), where, true);
    // secUsers is joined twice, under two aliases, to name giver and receiver. Left joins keep a
    // transfer whose user is no longer found. arg puts the table name in place of every %1.
    return QStringLiteral("Select [%1].*,Fr.[User_name] as UserNameFrom ,  TUser.[User_name] as UserNameTO From  "
                          "([%1] Left join [secUsers] as Fr on  ([%1].[User_ID_From]= [Fr].[User_id])  ) Left join "
                          "[secUsers] as TUser on  ([%1].[User_ID_TO]= [TUser].[User_id])")
               .arg(t)
        + QStringLiteral(" Where ") + where;
}

QString TransferUsersSql()
{
    // The dialog's picker reads User_id and User_name by name, so both columns must stay.
    return QStringLiteral(
        "Select [secUsers].[User_id] , [secUsers].[User_name]   From [secUsers] where [Parent_id]>0 ");
}

Money TransferUserBalance(const TCashTransferMember &member, TMethodAdminClient &server, int user, int day)
{
    // A side without a user shows zero and costs no server call.
    if (user <= 0)
        return Money();
    // Calls the method the member points to: CashAmountUser for rent, CashInsuranceAmountUser for
    // insurance.
    return (server.*member.balance)(user, day);
}
