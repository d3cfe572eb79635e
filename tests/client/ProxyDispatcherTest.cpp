// The proxies against the server's dispatcher: every method a proxy calls is published by the
// server under exactly that name, and every published method is called by a proxy unless it is
// one of the methods no client calls (listed below). A difference names each method missing on
// either side.

#include "client/MethodAdminClient.h"
#include "client/UserSecurityClient.h"
#include "rpc/RpcDispatcher.h"
#include "server/Method_Admin.h"
#include "server/User_Security.h"
#include "server/security/User_Accounts.h"
#include "support/ClientTestSupport.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// Published methods that the client program never calls: the server's own tools, the provider
// methods the client data sets reach through the remote provider, and the amounts and totals
// only the server's other methods use.
const QStringList kNotCalledByClient = {
    QStringLiteral("TMethodAdmin.AS_GetRecords"),
    QStringLiteral("TMethodAdmin.AS_ApplyUpdates"),
    QStringLiteral("TMethodAdmin.ErrorMessageCode"),
    QStringLiteral("TMethodAdmin.Get_ServerDate"),
    QStringLiteral("TMethodAdmin.Get_ServerTime"),
    QStringLiteral("TMethodAdmin.RepairDB"),
    QStringLiteral("TMethodAdmin.FixArabicInDB"),
    QStringLiteral("TMethodAdmin.UpdateLogUser"),
    QStringLiteral("TMethodAdmin.SetProviderSQL"),
    QStringLiteral("TMethodAdmin.SetProviderParams"),
    QStringLiteral("TMethodAdmin.CloseProvider"),
    QStringLiteral("TMethodAdmin.DSum"),
    QStringLiteral("TMethodAdmin.CheckIfTableExist"),
    QStringLiteral("TMethodAdmin.GetList"),
    QStringLiteral("TMethodAdmin.DeleteVlaueLists"),
    QStringLiteral("TMethodAdmin.KillUncompleteTrans"),
    QStringLiteral("TMethodAdmin.CashAmount"),
    QStringLiteral("TMethodAdmin.DayCashAmountForOthers"),
    QStringLiteral("TMethodAdmin.DayCashInsuranceAmountForOthers"),
    QStringLiteral("TMethodAdmin.UntilDayCashAmount"),
    QStringLiteral("TMethodAdmin.UntilDayCashInsuranceAmount"),
    QStringLiteral("TMethodAdmin.GetLease_TenantCtotals"),
    QStringLiteral("TMethodAdmin.GetCurrentPvoucherID"),
    QStringLiteral("TMethodAdmin.UpdateTenantLedger"),
    QStringLiteral("TUserSecurity.IsAccountValid"),
    QStringLiteral("TUserSecurity.GetFirmInfo"),
    QStringLiteral("TUserSecurity.Login_Employee"),
    QStringLiteral("TUserSecurity.GetUserMainPerm"),
    QStringLiteral("TUserSecurity.CopyUserPermitions"),
};

// Thrown in place of a reply and caught in the loop below. It is a type of its own so that the
// loop can tell this deliberate stop from any other exception, which it lets through.
struct Stop
{};

// Calls every proxy method once; the caller records the wire name and stops the call.
QStringList ProxyMethodNames()
{
    // One caller serves both clients, so their names land in a single list in the order of the
    // table below. It is declared before the clients that are built on it, and so outlives them.
    vhtest::RecordingCaller caller;
    // Throwing here means that no proxy gets a reply to read, so the test needs no plausible
    // answer for any method. The lambda states its return type because its body only throws:
    // deduced, it would be void and not the QJsonArray that an answer has to be.
    caller.Answer = [](const QString &, const QJsonArray &) -> QJsonArray { throw Stop{}; };
    TMethodAdminClient a(caller);
    TUserSecurityClient s(caller);
    // Placeholder arguments shared by all the calls, in input and output positions alike. Named
    // variables can bind to parameters taken by reference, which a literal cannot do for a
    // non-const one. Their values are never checked, so it does not matter that the same variable
    // stands in several places of one call, as t does in SaveVoucherFooter.
    QString t;
    Money m;
    int n = 0;
    bool b = false;
    // Each lambda has a type of its own, and std::function gives them a common one so that they
    // fit in an array. They capture the locals above by reference, which holds because the array
    // is used up before this function returns. The table is the only source of recorded names, so
    // a new proxy method needs a line here. If it is left out while the server publishes it, the
    // test reports it as called by no proxy.
    const std::function<void()> calls[] = {
        [&] { a.setDbName(t); },
        [&] { a.GetVersion(); },
        [&] { a.ErrorMessage(); },
        [&] { a.GetConnectionType(b); },
        [&] { a.DoUpgrade(); },
        [&] { a.SetProviderSQLEncr(t, t, t); },
        [&] { a.RefreshProvider(t); },
        [&] { a.Get_Next_ID(t, t, t); },
        [&] { a.DLookup(t, t, t); },
        [&] { a.DCount(t, t); },
        [&] { a.Exec(t); },
        [&] { a.DeleteRecord(t, t); },
        [&] { a.CashAmountUser(0, 0); },
        [&] { a.CashInsuranceAmountUser(0, 0); },
        [&] { a.CheckAmount(0, 0); },
        [&] { a.CreditCardAmount(0, 0); },
        [&] { a.PreviousCashAmount(0); },
        [&] { a.PreviousCheckAmount(0); },
        [&] { a.PreviousCreditCardAmount(0); },
        [&] { a.PreviousCashInsuranceAmount(0); },
        [&] { a.PreviousCheckInsuranceAmount(0); },
        [&] { a.PreviousCreditCardInsuranceAmount(0); },
        [&] { a.PreviousCashAmountUser(0, 0); },
        [&] { a.PreviousCheckAmountUser(0, 0); },
        [&] { a.PreviousCreditCardAmountUser(0, 0); },
        [&] { a.PreviousCashInsuranceAmountUser(0, 0); },
        [&] { a.PreviousCheckInsuranceAmountUser(0, 0); },
        [&] { a.PreviousCreditCardInsuranceAmountUser(0, 0); },
        [&] { a.CurrentCashAmountCreditDebit(0, m, m); },
        [&] { a.CurrentCheckAmountCreditDebit(0, m, m); },
        [&] { a.CurrentCreditCardAmountCreditDebit(0, m, m); },
        [&] { a.CurrentCashInsuranceAmountCreditDebit(0, m, m); },
        [&] { a.CurrentCheckInsuranceAmountCreditDebit(0, m, m); },
        [&] { a.CurrentCreditCardInsuranceAmountCreditDebit(0, m, m); },
        [&] { a.CurrentCashAmountCreditDebitUser(0, 0, m, m); },
        [&] { a.CurrentCheckAmountCreditDebitUser(0, 0, m, m); },
        [&] { a.CurrentCreditCardAmountCreditDebitUser(0, 0, m, m); },
        [&] { a.CurrentCashInsuranceAmountCreditDebitUser(0, 0, m, m); },
        [&] { a.CurrentCheckInsuranceAmountCreditDebitUser(0, 0, m, m); },
        [&] { a.CurrentCreditCardInsuranceAmountCreditDebitUSer(0, 0, m, m); },
        [&] { a.TenantBalance(m, 0, 0); },
        [&] { a.LeaseBalanceStr(m); },
        [&] { a.LeaseInsBalanceStr(m); },
        [&] { a.DeleteVoucher(0, 0); },
        [&] { a.DeleteInsuranceVoucher(0, 0); },
        [&] { a.CheckUnitStatus(0, 0, t, 0); },
        [&] { a.ChangeUnitStatus(t, 0); },
        [&] { a.EndUnitLease(t, 0); },
        [&] { a.UpdateLease_TenantCRedits(0); },
        [&] { a.SaveCashTransfer(0, 0, m, 0, 0, 0, t, n, n); },
        [&] { a.SaveCashInsuranceTransfer(0, 0, m, 0, 0, 0, t, n, n); },
        [&] { a.DeleteCashTransfer(0); },
        [&] { a.DeleteCashInsuranceTransfer(0); },
        [&] { a.DocCheckIn(0, t, t, t, t, {}, t); },
        [&] { a.DocCheckIn_1(0, t, t, t, {}, t); },
        [&] { a.DocCheckIn_2(0, t, {}); },
        [&] { a.DocCheckIn_3(0, t, {}); },
        [&] { a.DocCheckIn_Fdir(0, t, t, {}); },
        [&] { a.UpLoadFile(0, t, {}); },
        [&] { a.DocCopyOutForPreview(0, t, t, t, t, n); },
        [&] { a.DocCopyOutForPreview_1(0, t, t, t, t, n); },
        [&] { a.DocCopyOutForPreview_2(0, t, n); },
        [&] { a.ClokDataCopyOutForPreview_2(0, t, n); },
        [&] { a.DirDataCopyOutForPreview_2(0, t, t, n); },
        [&] { a.GetClokDataFilesList(0); },
        [&] { a.GetFolderClokDataFilesList(0, t); },
        [&] { a.DocDelete(0, t, t, t, t); },
        [&] { a.FreeFileList(0); },
        // ---- Archive: table-bound files ----
        [&] { a.DocDocCheckIn_2(0, t, {}); },
        [&] { a.DocDocCheckIn_3(0, t, t, t, {}, t); },
        [&] { a.DocDocCheckIn_4(0, 0, t, t, {}, t); },
        [&] { a.DocDocCopyOutForPreview_2(0, t, n); },
        [&] { a.DocDocCopyOutForPreview_3(0, t, t, t, t, n); },
        [&] { a.DocDocCopyOutForPreview_4(0, 0, t, t, t, n); },
        [&] { a.DocDocDelete_4(0, 0, t, t, t); },
        [&] { a.CreateTableSchema(t, {}, 0); },
        [&] { a.UpdateTableSchema(t, {}, t, t, 0); },
        [&] { a.AddNewTable(t, t, t, t); },
        [&] { a.Update_TableList_Schema(t, t, t, t); },
        [&] { a.MigrateTableData(t, t, {}, 0); },
        [&] { a.GetTableSchema(t, 0, n); },
        [&] { a.GetLocalTableSchema(t); },
        [&] { a.UpgradeImageToArchive(t); },
        [&] { a.FixAutoEmpty(t, 0); },
        [&] { a.DocCreateTableSchema(t, 0, {}, 0); },
        [&] { a.DocUpdateTableSchema(t, 0, {}, t, t, 0); },
        [&] { a.DocAddNewTable(t, 0, t, t, t); },
        [&] { a.DocUpdate_TableList_Schema(t, t, t, t, 0); },
        [&] { a.DocMigrateTableData(t, 0, t, {}, 0); },
        [&] { a.DocGetTableSchema(t, n, 0, n); },
        [&] { a.DocGetLocalTableSchema(t, 0); },
        [&] { a.DocUpgradeImageToArchive(t, 0); },
        // ---- Archive: conventions, folders, documents and versions ----
        [&] { a.GetNextFolderCode(0); },
        [&] { a.DocGetNextFolderCode(0); },
        [&] { a.DocFolderAdd(0, t, t, 0); },
        [&] { a.DocFolderEdit(0, t, t, 0); },
        [&] { a.DocFolderDelete(0, 0); },
        [&] { a.DocFolderLock(0, 0); },
        [&] { a.DocFolderUnlock(0, 0); },
        [&] { a.DocFolderMove(0, 0, 0, 0); },
        [&] { a.DocFolderChildren(0); },
        [&] { a.DocFolderTotalDocSize(0, 0); },
        [&] { a.DocFolderAllTotalDocSize(0, 0); },
        [&] { a.DocFolderFullPath(0, t); },
        [&] { a.FolderFullPath(0, t); },
        [&] { a.DocDocExists(0, t, n, t, 0); },
        [&] { a.DocDocAddNew(t, t, m, 0, 0, 0, 0, {}); },
        [&] { a.DocDocCheckIn(m, 0, 0, 0, 0, 0, {}, t); },
        [&] { a.DocDocUndoCheckout(0, 0, 0); },
        [&] { a.DocDocCopyOut(0, 0, 0, t, n); },
        [&] { a.DocDocCopyOutForPreview(0, 0, 0, t, n); },
        [&] { a.DocNameExistCount(t, t); },
        // ---- Archive: moves, locks and deletion ----
        [&] { a.DocDocMove(0, 0, 0, 0); },
        [&] { a.DocDocLock(0, 0, 0); },
        [&] { a.DocDocUnLock(0, 0, 0); },
        [&] { a.DocDocDelete(0, 0, 0); },
        [&] { a.DocTreatmentLock(m, 0); },
        [&] { a.DocTreatmentUnLock(m, 0); },
        [&] { a.DocTreatmentMove(m, 0, 0, 0); },
        [&] { a.DocTreatmentDelete(m, 0); },
        // ---- Archive: relationships, settings and assignment completion ----
        [&] { a.DocAddDocRelationShip(0, 0, 0, 0); },
        [&] { a.DocDeleteRelatedDoc(0, 0, 0, 0); },
        [&] { a.DocISDocRelated(0, 0, 0); },
        [&] { a.DocAddTreatmentRelationShip(m, m, 0, 0, 0, t, t); },
        [&] { a.DocDeleteRelatedTreatment(m, m, 0, 0); },
        [&] { a.DocReadGeneralSetting(0, t); },
        [&] { a.DocSaveGeneralSetting(0, t, t); },
        [&] { a.DocReadSetupOptions(0, 0); },
        [&] { a.DocMarkAssignedTaskComplted(0, 0); },
        [&] { a.DocUpdateLogUser(0, 0, 0, t, 0, 0); },
        // ---- Archive: classes, keywords and properties ----
        [&] { a.DocUpdateClassFieldsData(0, 0, m, t, 0); },
        [&] { a.DocUpdateEmpDeptClassFieldsData(m, m, t, 0); },
        [&] { a.DocGetClassFieldsData(m, m, m, m, m, t); },
        [&] { a.DocGetNextClassField_ID(0, 0, b); },
        [&] { a.DocCanDeleteClass(0); },
        [&] { a.DocCanDeleteClassField(0, 0); },
        [&] { a.DocCanDeleteCustomField(0); },
        [&] { a.DocCanDeleteVlaueLists(0); },
        [&] { a.DocDeleteClass(0, 0); },
        [&] { a.DocDeleteCustomField(0, 0); },
        [&] { a.DocDeleteVlaueLists(0, 0); },
        [&] { a.DocGetList(0, t); },
        [&] { a.DocAddCalssFieldsToDocListView(t, t, t); },
        [&] { a.DocAddCalssFieldsEncrToDocListView(t, t, t); },
        [&] { a.DocGetDocKeywords(0, t, 0); },
        [&] { a.DocGetTreatmentKeywords(m, t, 0); },
        [&] { a.DocUpdateDocKeywords(m, 0, 0, t, 0); },
        [&] { a.DocUpdateTreatMentKeywords(m, t, 0); },
        [&] { a.DocGetFolderProp(0, 0, t, n, t, t, t); },
        [&] { a.DocGetFolderDocProp(0, 0, 0, n, t, n, t, n, t, t, t, t); },
        [&] { a.DocGetFolderTreatmentProp(m, 0, n, t, n, t, n, t, t, t, t); },
        [&] { a.DocGetFolderDocAssignmentProp(0, 0, 0, n, t, n, t, n, t, t, t, n, n); },
        [&] { a.DocUpdateFolderDocProp(0, 0, m, t, t, t, 0, 0); },
        [&] { a.DocUpdateFolderTreatmentProp(m, t, t, t, 0, 0); },
        [&] { s.SetDbName(t); },
        [&] { s.ErrorMessage(); },
        [&] { s.Login_User(t, t); },
        [&] { s.GetAccountInfo(t, t, t); },
        [&] { s.GetUserInfo(0, t, t); },
        [&] { s.UpdateAccountInfo(0, t, t); },
        [&] { s.IsUserNameValid(0, t); },
        [&] { s.CanDeleteUser(0, b); },
        [&] { s.OverrideChildrenPremissions(0, 0); },
        [&] { s.CLearUserLog(0, 0, 0); },
        [&] { s.SaveFirmInfo(t, t, t, t, t); },
        [&] { s.GetVoucherFooter(t, t, t, t, t, t, t, t, t, t, t); },
        [&] { s.SaveVoucherFooter(t, t, t, t, t, t, t, t, t, t, t); },
    };
    // The try block sits inside the loop because every call is expected to end in an exception.
    // Around the loop, the first Stop would end the walk with one name recorded.
    for (const auto &call : calls) {
        try {
            // Only the recorded name matters, so whatever the call returns is dropped. An
            // exception other than Stop is not caught here: it leaves this function and fails the
            // test.
            call();
        } catch (const Stop &) {}
    }
    // The names are handed on as a list with any repeats still in it, which the size check in the
    // test depends on.
    return caller.Methods();
}

// The comparison works on names alone, as two set differences taken in opposite directions.
// Arguments, results and the work behind a method play no part in it.
TEST(ProxyDispatcher, ProxiesCallExactlyThePublishedMethods)
{
    // Kept as a list first, since a set would hide repeats. If two table entries recorded the same
    // name, say TMethodAdmin.DCount, the list would be one longer than the set made from it and
    // the check below would fail. That check is an EXPECT, so the comparison with the server still
    // runs afterwards.
    const QStringList proxyNames = ProxyMethodNames();
    // Every proxy method of TMethodAdmin and TUserSecurity, each called once.
    EXPECT_EQ(proxyNames.size(), QSet<QString>(proxyNames.begin(), proxyNames.end()).size());

    TRpcDispatcher dispatcher;
    // Both registrations have to come before methodNames() is read, because the published set is
    // filled once from that reading and not updated later.
    RegisterMethodAdmin(dispatcher);
    RegisterUserSecurity(dispatcher);
    QSet<QString> published;
    for (const QString &name : dispatcher.methodNames()) {
        // The dot belongs to the prefix, so a class whose name merely begins with TMethodAdmin
        // does not match. Names of other classes are skipped on the server's side only: a proxy
        // that called one would still be reported, as its name can never be in the published set.
        if (name.startsWith(QLatin1String("TMethodAdmin.")) || name.startsWith(QLatin1String("TUserSecurity.")))
            published.insert(name);
    }
    // From here on repeats no longer count, as the size check has already dealt with them.
    const QSet<QString> proxies(proxyNames.begin(), proxyNames.end());
    // This set can only excuse a published name from having a proxy. Its entries are not
    // themselves required to be published, since subtracting a name that is absent changes
    // nothing.
    const QSet<QString> notCalled(kNotCalledByClient.begin(), kNotCalledByClient.end());

    // subtract() changes the set it is called on, so it works on a copy and leaves proxies whole
    // for the next line. The not-called list is not applied here: a name that a proxy does call
    // must be published in any case.
    QStringList missingOnServer = QSet<QString>(proxies).subtract(published).values();
    // Of the published names, TMethodAdmin.DLookup drops out because a proxy calls it, and
    // TMethodAdmin.DSum because it is on the not-called list. A name found in neither stays and is
    // reported.
    QStringList missingInProxies = QSet<QString>(published).subtract(proxies).subtract(notCalled).values();
    // A QSet has no fixed order, so its values are sorted to make the failure text read the same
    // from run to run.
    missingOnServer.sort();
    missingInProxies.sort();
    // EXPECT and not ASSERT, so that one run reports both directions. A method renamed on the
    // server alone shows its old name here and its new name in the check below.
    EXPECT_TRUE(missingOnServer.isEmpty()) << "called by a proxy, not published by the server:\n  "
                                           << missingOnServer.join(QStringLiteral("\n  ")).toStdString();
    // A name reported here needs either a proxy method with its line in the table above or, if no
    // client is meant to call it, an entry in kNotCalledByClient.
    EXPECT_TRUE(missingInProxies.isEmpty()) << "published by the server, called by no proxy:\n  "
                                            << missingInProxies.join(QStringLiteral("\n  ")).toStdString();
}

} // namespace
