/*
 * Turns calls on a local object into remote calls on one server class, for cash totals, transfers,
 * leases, files and the document archive. A method hands the server method's name and its
 * arguments to the inherited Invoke, or to InvokeDownload when the answer is a file written to a
 * device, and returns what comes back. Arguments go in the server's order, so the argument list
 * inside such a call is the contract, and the C++ signature leaves out the callback slots. Values
 * that come back beside the result pass through rpcOut or rpcVar. Many file methods exist twice,
 * with bytes in memory and with a QIODevice.
 */
#pragma once

// The proxy of the server class "TMethodAdmin": each method calls the server method of its name
// with its parameters in the server's order. The callers encode text arguments as the server
// expects them (names as letter pairs, free texts URL-encoded and letter pairs); the proxy sends
// what it is given.

#include "client/DSAdminClient.h"
#include "core/Money.h"

#include <QIODevice>

// The method name given to Invoke is a plain string, so the compiler checks neither it nor the
// number, order and types of the arguments against the server. Change a literal, a parameter type
// or an argument's place only together with the server method. Unusual spellings and letter case
// in the names belong to that contract and must not be tidied up on this side alone.
class TMethodAdminClient : public TDSAdminClient
{
public:
    // The methods below take no caller, so they all rely on the one given here. It comes in by
    // reference and the proxy does not own it: keep it alive for as long as the proxy is used.
    explicit TMethodAdminClient(TServerMethodCaller &caller) : TDSAdminClient(caller, QStringLiteral("TMethodAdmin")) {}

    // Session, version and errors
    void setDbName(const QString &currDBName) { Invoke("setDbName", currDBName); }
    QString GetVersion() { return Invoke<QString>("GetVersion"); }
    // This is a server call of its own, not a text kept in the proxy. Ask for it right after the
    // call that failed, before another call can give the server a newer message.
    QString ErrorMessage() { return Invoke<QString>("ErrorMessage"); }
    // Two answers come back: the bool result and IsAccess, which is filled from the reply. Do not
    // take the result itself for the value of IsAccess.
    bool GetConnectionType(bool &IsAccess) { return Invoke<bool>("GetConnectionType", rpcOut(IsAccess)); }
    void DoUpgrade() { Invoke("DoUpgrade"); }

    // Providers and generic data services
    bool SetProviderSQLEncr(const QString &pProviderName, const QString &pSQL, const QString &CRI)
    {
        // Nothing here encodes pSQL or CRI or checks that they are encoded. A plain text would be
        // sent just as readily, so the encoding has to be done before the call.
        return Invoke<bool>("SetProviderSQLEncr", pProviderName, pSQL, CRI);
    }
    bool RefreshProvider(const QString &pProviderName) { return Invoke<bool>("RefreshProvider", pProviderName); }
    // Three QString parameters stand side by side, so exchanged arguments still compile. The order
    // is table, field, criteria, the same as in DLookup.
    int Get_Next_ID(const QString &TableName, const QString &FieldName, const QString &Criteria)
    {
        return Invoke<int>("Get_Next_ID", TableName, FieldName, Criteria);
    }
    QString DLookup(const QString &TableName, const QString &FieldName, const QString &Criteria)
    {
        return Invoke<QString>("DLookup", TableName, FieldName, Criteria);
    }
    // There is no field parameter here, so the criteria come second, while in DLookup and
    // Get_Next_ID they come third.
    int DCount(const QString &TableName, const QString &Criteria) { return Invoke<int>("DCount", TableName, Criteria); }
    // Only a yes or no comes back. A caller that needs a value or a count has to ask for it with
    // DLookup or DCount.
    bool Exec(const QString &Ps) { return Invoke<bool>("Exec", Ps); }
    bool DeleteRecord(const QString &TableName, const QString &Criteria)
    {
        return Invoke<bool>("DeleteRecord", TableName, Criteria);
    }

    // Cash amounts. The first two take the user before the date; every other takes the date first.
    Money CashAmountUser(int UserID, int ADate) { return Invoke<Money>("CashAmountUser", UserID, ADate); }
    // User and date are both int, so a swapped pair compiles and asks for the wrong total. For
    // user 7 and date 45000 the call is CashInsuranceAmountUser(7, 45000), but
    // PreviousCashInsuranceAmountUser(45000, 7). The order cannot be made uniform here alone,
    // because the server reads the arguments in this order.
    Money CashInsuranceAmountUser(int UserID, int ADate)
    {
        return Invoke<Money>("CashInsuranceAmountUser", UserID, ADate);
    }
    // This method and CreditCardAmount need a user although their names do not end in User. In the
    // Previous and Current groups below, that ending is what marks the variants with a user.
    Money CheckAmount(int ADate, int vUser_ID) { return Invoke<Money>("CheckAmount", ADate, vUser_ID); }
    Money CreditCardAmount(int ADate, int vUser_ID) { return Invoke<Money>("CreditCardAmount", ADate, vUser_ID); }

    // The methods of this group differ only in the name they send. When one is copied to make
    // another, change the literal as well as the method name: a literal left over from the
    // neighbour compiles and returns that neighbour's total.
    Money PreviousCashAmount(int ADate) { return Invoke<Money>("PreviousCashAmount", ADate); }
    Money PreviousCheckAmount(int ADate) { return Invoke<Money>("PreviousCheckAmount", ADate); }
    Money PreviousCreditCardAmount(int ADate) { return Invoke<Money>("PreviousCreditCardAmount", ADate); }
    Money PreviousCashInsuranceAmount(int ADate) { return Invoke<Money>("PreviousCashInsuranceAmount", ADate); }
    Money PreviousCheckInsuranceAmount(int ADate) { return Invoke<Money>("PreviousCheckInsuranceAmount", ADate); }
    Money PreviousCreditCardInsuranceAmount(int ADate)
    {
        return Invoke<Money>("PreviousCreditCardInsuranceAmount", ADate);
    }

    // From here on the date comes first and the user second, and the name ends in User. Leaving
    // out the user means calling a different server method, not passing 0.
    Money PreviousCashAmountUser(int ADate, int vUser_ID)
    {
        return Invoke<Money>("PreviousCashAmountUser", ADate, vUser_ID);
    }
    Money PreviousCheckAmountUser(int ADate, int vUser_ID)
    {
        return Invoke<Money>("PreviousCheckAmountUser", ADate, vUser_ID);
    }
    Money PreviousCreditCardAmountUser(int ADate, int vUser_ID)
    {
        return Invoke<Money>("PreviousCreditCardAmountUser", ADate, vUser_ID);
    }
    Money PreviousCashInsuranceAmountUser(int ADate, int vUser_ID)
    {
        return Invoke<Money>("PreviousCashInsuranceAmountUser", ADate, vUser_ID);
    }
    Money PreviousCheckInsuranceAmountUser(int ADate, int vUser_ID)
    {
        return Invoke<Money>("PreviousCheckInsuranceAmountUser", ADate, vUser_ID);
    }
    Money PreviousCreditCardInsuranceAmountUser(int ADate, int vUser_ID)
    {
        return Invoke<Money>("PreviousCreditCardInsuranceAmountUser", ADate, vUser_ID);
    }

    // C and D are marked rpcVar, the in-out form, where the voucher numbers of the transfers below
    // use rpcOut. Give both a defined value before the call, and read the answer from them, since
    // the method itself returns nothing. They have the same type, so keep C before D.
    void CurrentCashAmountCreditDebit(int ADate, Money &C, Money &D)
    {
        Invoke("CurrentCashAmountCreditDebit", ADate, rpcVar(C), rpcVar(D));
    }
    void CurrentCheckAmountCreditDebit(int ADate, Money &C, Money &D)
    {
        Invoke("CurrentCheckAmountCreditDebit", ADate, rpcVar(C), rpcVar(D));
    }
    void CurrentCreditCardAmountCreditDebit(int ADate, Money &C, Money &D)
    {
        Invoke("CurrentCreditCardAmountCreditDebit", ADate, rpcVar(C), rpcVar(D));
    }
    void CurrentCashInsuranceAmountCreditDebit(int ADate, Money &C, Money &D)
    {
        Invoke("CurrentCashInsuranceAmountCreditDebit", ADate, rpcVar(C), rpcVar(D));
    }
    void CurrentCheckInsuranceAmountCreditDebit(int ADate, Money &C, Money &D)
    {
        Invoke("CurrentCheckInsuranceAmountCreditDebit", ADate, rpcVar(C), rpcVar(D));
    }
    void CurrentCreditCardInsuranceAmountCreditDebit(int ADate, Money &C, Money &D)
    {
        Invoke("CurrentCreditCardInsuranceAmountCreditDebit", ADate, rpcVar(C), rpcVar(D));
    }

    // The user is inserted between the date and the two in-out amounts, so C and D stay last. In
    // the variants without a user they directly follow the date.
    void CurrentCashAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
    {
        Invoke("CurrentCashAmountCreditDebitUser", ADate, vUser_ID, rpcVar(C), rpcVar(D));
    }
    void CurrentCheckAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
    {
        Invoke("CurrentCheckAmountCreditDebitUser", ADate, vUser_ID, rpcVar(C), rpcVar(D));
    }
    void CurrentCreditCardAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
    {
        Invoke("CurrentCreditCardAmountCreditDebitUser", ADate, vUser_ID, rpcVar(C), rpcVar(D));
    }
    void CurrentCashInsuranceAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
    {
        Invoke("CurrentCashInsuranceAmountCreditDebitUser", ADate, vUser_ID, rpcVar(C), rpcVar(D));
    }
    void CurrentCheckInsuranceAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D)
    {
        Invoke("CurrentCheckInsuranceAmountCreditDebitUser", ADate, vUser_ID, rpcVar(C), rpcVar(D));
    }
    // The server publishes this one with a capital S in "USer"; it is sent exactly so.
    void CurrentCreditCardInsuranceAmountCreditDebitUSer(int ADate, int vUser_ID, Money &C, Money &D)
    {
        // The member carries the same capital S as the literal, so a search for the usual ending
        // "User" with matching case misses both.
        Invoke("CurrentCreditCardInsuranceAmountCreditDebitUSer", ADate, vUser_ID, rpcVar(C), rpcVar(D));
    }

    // Tenant and lease balances
    Money TenantBalance(const Money &Tenant_id, qint16 Year_id, qint16 Month_id)
    {
        // Tenant_id is a Money although it identifies a tenant and is no amount; the type follows
        // the server's parameter. Year_id and Month_id are 16-bit and hold -32768 to 32767. A
        // larger int is narrowed before the proxy sees it, so 40000 would be sent as -25536.
        return Invoke<Money>("TenantBalance", Tenant_id, Year_id, Month_id);
    }
    // The balance comes back as text, not as Money, so it has to be parsed before it can be used
    // in a calculation. LeaseInsBalanceStr works the same way.
    QString LeaseBalanceStr(const Money &Lease_ID) { return Invoke<QString>("LeaseBalanceStr", Lease_ID); }
    QString LeaseInsBalanceStr(const Money &Lease_ID) { return Invoke<QString>("LeaseInsBalanceStr", Lease_ID); }

    // Vouchers, units and leases
    bool DeleteVoucher(int Voucher_type, int Voucher_id)
    {
        // The type comes before the number and both are int: (2, 150) means voucher 150 of type 2,
        // while (150, 2) compiles and means voucher 2 of type 150. DeleteInsuranceVoucher uses the
        // same order.
        return Invoke<bool>("DeleteVoucher", Voucher_type, Voucher_id);
    }
    bool DeleteInsuranceVoucher(int Voucher_type, int Voucher_id)
    {
        return Invoke<bool>("DeleteInsuranceVoucher", Voucher_type, Voucher_id);
    }
    // Checking and changing are two separate server calls, so the answer given here may be out of
    // date by the time ChangeUnitStatus runs. D_in goes before D_out; both are int and can be
    // swapped unnoticed.
    bool CheckUnitStatus(int D_in, int D_out, const QString &UnitID, int TransLeaseID)
    {
        return Invoke<bool>("CheckUnitStatus", D_in, D_out, UnitID, TransLeaseID);
    }
    bool ChangeUnitStatus(const QString &UnitID, qint16 UnitStatus)
    {
        return Invoke<bool>("ChangeUnitStatus", UnitID, UnitStatus);
    }
    bool EndUnitLease(const QString &UnitID, int TransLeaseID)
    {
        return Invoke<bool>("EndUnitLease", UnitID, TransLeaseID);
    }
    // The lease number is an int here but a Money in LeaseBalanceStr, so a caller that uses both
    // has to convert. There is no result to test.
    void UpdateLease_TenantCRedits(int iLease_id) { Invoke("UpdateLease_TenantCRedits", iLease_id); }

    // Transfers between two users' cash boxes (rent and insurance): the transfer row and its two
    // vouchers are written in one server transaction, which numbers them. Remarks go URL-encoded
    // then letter pairs; a date and time of 0 take the server's. The transfer's number.
    int SaveCashTransfer(int User_ID_From, int User_ID_To, const Money &Amount, int Transfer_date, int Transfer_time,
                         int User_id, const QString &Remarks, int &Voucher_ID_From, int &Voucher_ID_To)
    {
        // Moving an amount from user 3 to user 5 with the server's own date and time is
        // SaveCashTransfer(3, 5, amount, 0, 0, ...). User_id is a third user number, separate from
        // the two sides, and comes after the time. The two voucher numbers come back in the same
        // order as the users: from first, then to.
        return Invoke<int>("SaveCashTransfer", User_ID_From, User_ID_To, Amount, Transfer_date, Transfer_time, User_id,
                           Remarks, rpcOut(Voucher_ID_From), rpcOut(Voucher_ID_To));
    }
    int SaveCashInsuranceTransfer(int User_ID_From, int User_ID_To, const Money &Amount, int Transfer_date,
                                  int Transfer_time, int User_id, const QString &Remarks, int &Voucher_ID_From,
                                  int &Voucher_ID_To)
    {
        // The argument list is the same as in SaveCashTransfer, so only the method name decides
        // which kind of transfer is written. Passing a rent transfer here would compile without
        // any warning.
        return Invoke<int>("SaveCashInsuranceTransfer", User_ID_From, User_ID_To, Amount, Transfer_date, Transfer_time,
                           User_id, Remarks, rpcOut(Voucher_ID_From), rpcOut(Voucher_ID_To));
    }
    // Takes the transfer's number, which is the result of SaveCashTransfer, not one of the two
    // voucher numbers it also hands back. Insurance transfers have their own delete method below,
    // and the number alone does not say which kind it belongs to.
    bool DeleteCashTransfer(int Transfer_id) { return Invoke<bool>("DeleteCashTransfer", Transfer_id); }
    bool DeleteCashInsuranceTransfer(int Transfer_id)
    {
        return Invoke<bool>("DeleteCashInsuranceTransfer", Transfer_id);
    }

    // File store. Streams are the files' bytes; a long one crosses in parts, whose progress the
    // connection reports (TRpcConnection::setTransferProgress). The proxy passes no progress
    // callback (null): a caller that wants the server's write progress calls the connection with
    // a TRpcCallbackArg. Empty results and null streams are failures; ErrorMessage says why.
    QString DocCheckIn(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                       const QString &FilePrefix, const QByteArray &pFileData, const QString &ProvName)
    {
        // A default QJsonValue is JSON null, and here it fills the callback's place, the seventh
        // of eight arguments. It must stay even though it carries nothing: without it ProvName
        // would move up into the callback's place and the call would be one argument short.
        return Invoke<QString>("DocCheckIn", pUser_ID, pTableName, pFieldName, FCRI, FilePrefix, pFileData,
                               QJsonValue(), ProvName);
    }
    // Takes the arguments of DocCheckIn without FilePrefix, so the file data directly follows
    // FCRI.
    QString DocCheckIn_1(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                         const QByteArray &pFileData, const QString &ProvName)
    {
        return Invoke<QString>("DocCheckIn_1", pUser_ID, pTableName, pFieldName, FCRI, pFileData, QJsonValue(),
                               ProvName);
    }
    QString DocCheckIn_2(int pUser_ID, const QString &pTableName, const QByteArray &pFileData)
    {
        // This form has no ProvName, so the null callback is the last argument. It is still sent,
        // because the server counts it as a parameter.
        return Invoke<QString>("DocCheckIn_2", pUser_ID, pTableName, pFileData, QJsonValue());
    }
    QString DocCheckIn_3(int pUser_ID, const QString &FileName, const QByteArray &pFileData)
    {
        return Invoke<QString>("DocCheckIn_3", pUser_ID, FileName, pFileData, QJsonValue());
    }
    // FileName comes before DirName, and both are strings. The result is a text and an empty one
    // means failure, so test it before using it.
    QString DocCheckIn_Fdir(int pUser_ID, const QString &FileName, const QString &DirName, const QByteArray &pFileData)
    {
        return Invoke<QString>("DocCheckIn_Fdir", pUser_ID, FileName, DirName, pFileData, QJsonValue());
    }
    QString UpLoadFile(int pUser_ID, const QString &FileName, const QByteArray &pFileData)
    {
        return Invoke<QString>("UpLoadFile", pUser_ID, FileName, pFileData, QJsonValue());
    }
    // A null array is the failure value, and QByteArray tells null from empty only through isNull:
    // isEmpty is true for both. FIndex is a second answer, filled from the reply, so the caller
    // has to pass a variable for it.
    QByteArray DocCopyOutForPreview(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                    const QString &FCRI, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("DocCopyOutForPreview", pUser_ID, pTableName, pFieldName, FCRI, CheckPath,
                                  rpcOut(FIndex));
    }
    QByteArray DocCopyOutForPreview_1(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                      const QString &FCRI, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("DocCopyOutForPreview_1", pUser_ID, pTableName, pFieldName, FCRI, CheckPath,
                                  rpcOut(FIndex));
    }
    QByteArray DocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("DocCopyOutForPreview_2", pUser_ID, CheckPath, rpcOut(FIndex));
    }
    QByteArray ClokDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("ClokDataCopyOutForPreview_2", pUser_ID, CheckPath, rpcOut(FIndex));
    }
    // DirName comes after CheckPath, whereas DocCheckIn_Fdir takes it after FileName. Both are
    // strings, so check the order against the signature when calling the two as a pair.
    QByteArray DirDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, const QString &DirName, int &FIndex)
    {
        return Invoke<QByteArray>("DirDataCopyOutForPreview_2", pUser_ID, CheckPath, DirName, rpcOut(FIndex));
    }
    QString GetClokDataFilesList(int pUser_ID) { return Invoke<QString>("GetClokDataFilesList", pUser_ID); }
    QString GetFolderClokDataFilesList(int pUser_ID, const QString &DirName)
    {
        return Invoke<QString>("GetFolderClokDataFilesList", pUser_ID, DirName);
    }
    bool DocDelete(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                   const QString &ProvName)
    {
        // Two callback places are filled here, not one. The server gets seven arguments for the
        // five of this method: the first four, two nulls, then ProvName as the seventh. Removing
        // either null would shift ProvName.
        return Invoke<bool>("DocDelete", pUser_ID, pTableName, pFieldName, FCRI, QJsonValue(), QJsonValue(), ProvName);
    }
    bool FreeFileList(int Index) { return Invoke<bool>("FreeFileList", Index); }
    // ---- Archive: table-bound files ----
    QString DocDocCheckIn_2(int pUser_ID, const QString &pTableName, const QByteArray &pFileData)
    {
        return Invoke<QString>("DocDocCheckIn_2", pUser_ID, pTableName, pFileData, QJsonValue());
    }
    QString DocDocCheckIn_3(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                            const QByteArray &pFileData, const QString &ProvName)
    {
        return Invoke<QString>("DocDocCheckIn_3", pUser_ID, pTableName, pFieldName, FCRI, pFileData, QJsonValue(),
                               ProvName);
    }
    // Differs from DocDocCheckIn_3 in that PAutoNo is given instead of FCRI, and it goes first,
    // before the user. PAutoNo and pUser_ID are both int, so a call adapted from _3 should be
    // checked for their order.
    QString DocDocCheckIn_4(int PAutoNo, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                            const QByteArray &pFileData, const QString &ProvName)
    {
        return Invoke<QString>("DocDocCheckIn_4", PAutoNo, pUser_ID, pTableName, pFieldName, pFileData, QJsonValue(),
                               ProvName);
    }
    QByteArray DocDocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("DocDocCopyOutForPreview_2", pUser_ID, CheckPath, rpcOut(FIndex));
    }
    QByteArray DocDocCopyOutForPreview_3(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                         const QString &FCRI, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("DocDocCopyOutForPreview_3", pUser_ID, pTableName, pFieldName, FCRI, CheckPath,
                                  rpcOut(FIndex));
    }
    // The reading counterpart of DocDocCheckIn_4: PAutoNo goes first and FCRI is absent. CheckPath
    // takes the place that the file data has when storing.
    QByteArray DocDocCopyOutForPreview_4(int PAutoNo, int pUser_ID, const QString &pTableName,
                                         const QString &pFieldName, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("DocDocCopyOutForPreview_4", PAutoNo, pUser_ID, pTableName, pFieldName, CheckPath,
                                  rpcOut(FIndex));
    }
    bool DocDocDelete_4(int PAutoNo, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                        const QString &ProvName)
    {
        // As in DocDelete, two nulls stand before ProvName, which is again the seventh argument.
        // This time PAutoNo is the first and there is no FCRI.
        return Invoke<bool>("DocDocDelete_4", PAutoNo, pUser_ID, pTableName, pFieldName, QJsonValue(), QJsonValue(),
                            ProvName);
    }
    // User tables of the archive client (plain texts; designs and rows as data packets; no
    // progress callback is passed)
    bool CreateTableSchema(const QString &TableName, const QByteArray &XMLStream, int UserID)
    {
        // The callback place lies between the packet and UserID, not at the end. The table methods
        // that take both keep the user last, so a null added after UserID instead would put both
        // values in the wrong place.
        return Invoke<bool>("CreateTableSchema", TableName, XMLStream, QJsonValue(), UserID);
    }
    // DeletedField and FieldNameChange are neighbouring strings with different meanings for the
    // table's columns, so mixing them up compiles. Pass the deletions first and the renames
    // second.
    bool UpdateTableSchema(const QString &TableName, const QByteArray &XMLStream, const QString &DeletedField,
                           const QString &FieldNameChange, int UserID)
    {
        return Invoke<bool>("UpdateTableSchema", TableName, XMLStream, DeletedField, FieldNameChange, QJsonValue(),
                            UserID);
    }
    int AddNewTable(const QString &TableName, const QString &SchemaFileName, const QString &ListFields,
                    const QString &ParentField)
    {
        return Invoke<int>("AddNewTable", TableName, SchemaFileName, ListFields, ParentField);
    }
    // Takes the same four texts as AddNewTable but returns nothing, while AddNewTable answers an
    // int. The caller therefore has no value here to tell success from failure.
    void Update_TableList_Schema(const QString &TableName, const QString &SchemaFileName, const QString &ListFields,
                                 const QString &ParentField)
    {
        Invoke("Update_TableList_Schema", TableName, SchemaFileName, ListFields, ParentField);
    }
    bool MigrateTableData(const QString &TableName, const QString &TableStruct, const QByteArray &pFileData, int UserID)
    {
        return Invoke<bool>("MigrateTableData", TableName, TableStruct, pFileData, QJsonValue(), UserID);
    }
    QByteArray GetTableSchema(const QString &TableName, int UserID, int &FIndex)
    {
        // The null callback comes second, before UserID. DocGetTableSchema further down has no
        // such place, so the two argument lists cannot be copied from one another.
        return Invoke<QByteArray>("GetTableSchema", TableName, QJsonValue(), UserID, rpcOut(FIndex));
    }
    QString GetLocalTableSchema(const QString &TableName) { return Invoke<QString>("GetLocalTableSchema", TableName); }
    bool UpgradeImageToArchive(const QString &pTableName)
    {
        // The table name is the only real argument, but the server method has two parameters, so
        // the null must be sent as well.
        return Invoke<bool>("UpgradeImageToArchive", pTableName, QJsonValue());
    }
    bool FixAutoEmpty(const QString &TableName, int UserID)
    {
        return Invoke<bool>("FixAutoEmpty", TableName, QJsonValue(), UserID);
    }
    // The Doc variants of the table methods add a Class_ID, here right after the table name. It is
    // an int like UserID, so passing the two in each other's place is not noticed by the compiler.
    bool DocCreateTableSchema(const QString &TableName, int Class_ID, const QByteArray &XMLStream, int UserID)
    {
        return Invoke<bool>("DocCreateTableSchema", TableName, Class_ID, XMLStream, QJsonValue(), UserID);
    }
    bool DocUpdateTableSchema(const QString &TableName, int Class_ID, const QByteArray &XMLStream,
                              const QString &DeletedField, const QString &FieldNameChange, int UserID)
    {
        return Invoke<bool>("DocUpdateTableSchema", TableName, Class_ID, XMLStream, DeletedField, FieldNameChange,
                            QJsonValue(), UserID);
    }
    int DocAddNewTable(const QString &TableName, int Class_ID, const QString &SchemaFileName, const QString &ListFields,
                       const QString &ParentField)
    {
        return Invoke<int>("DocAddNewTable", TableName, Class_ID, SchemaFileName, ListFields, ParentField);
    }
    // Class_ID goes last here, while DocAddNewTable, which takes the same values, has it second.
    // Follow each signature and do not carry the order over.
    void DocUpdate_TableList_Schema(const QString &TableName, const QString &SchemaFileName, const QString &ListFields,
                                    const QString &ParentField, int Class_ID)
    {
        Invoke("DocUpdate_TableList_Schema", TableName, SchemaFileName, ListFields, ParentField, Class_ID);
    }
    bool DocMigrateTableData(const QString &TableName, int Class_ID, const QString &TableStruct,
                             const QByteArray &pFileData, int UserID)
    {
        return Invoke<bool>("DocMigrateTableData", TableName, Class_ID, TableStruct, pFileData, QJsonValue(), UserID);
    }
    QByteArray DocGetTableSchema(const QString &TableName, int &Class_ID, int UserID, int &FIndex)
    {
        // Class_ID is passed as rpcVar, so it goes to the server and may come back changed. The
        // caller needs a variable for it, not a constant, and should keep a copy if the original
        // class number is used later. FIndex is an output only.
        return Invoke<QByteArray>("DocGetTableSchema", TableName, rpcVar(Class_ID), UserID, rpcOut(FIndex));
    }
    QString DocGetLocalTableSchema(const QString &TableName, int Class_ID)
    {
        return Invoke<QString>("DocGetLocalTableSchema", TableName, Class_ID);
    }
    bool DocUpgradeImageToArchive(const QString &pTableName, int Class_ID)
    {
        return Invoke<bool>("DocUpgradeImageToArchive", pTableName, Class_ID, QJsonValue());
    }
    // ---- Archive: conventions, folders, documents and versions ----
    // For a logged-in session only (else the failure value and the refusal in ErrorMessage).
    // Streams are the files' bytes; no progress callback is passed (null).
    QString GetNextFolderCode(int parent_Id) { return Invoke<QString>("GetNextFolderCode", parent_Id); }
    // Has the same signature as GetNextFolderCode but reaches another server method, so take care
    // to call the one that is meant. DocFolderAdd has no parameter for a code.
    QString DocGetNextFolderCode(int parent_Id) { return Invoke<QString>("DocGetNextFolderCode", parent_Id); }
    // The first int is the parent under which the folder is added, whereas in DocFolderEdit the
    // same position holds the folder itself. The result is a number here and a bool there.
    int DocFolderAdd(int pParent_id, const QString &pFolderName, const QString &strUserList, int pUser_ID)
    {
        return Invoke<int>("DocFolderAdd", pParent_id, pFolderName, strUserList, pUser_ID);
    }
    bool DocFolderEdit(int pFolder_id, const QString &pFolderName, const QString &strUserList, int pUser_ID)
    {
        return Invoke<bool>("DocFolderEdit", pFolder_id, pFolderName, strUserList, pUser_ID);
    }
    bool DocFolderDelete(int pFolder_id, int pUser_ID) { return Invoke<bool>("DocFolderDelete", pFolder_id, pUser_ID); }
    bool DocFolderLock(int pFolder_id, int pUser_ID) { return Invoke<bool>("DocFolderLock", pFolder_id, pUser_ID); }
    bool DocFolderUnlock(int pFolder_id, int pUser_ID) { return Invoke<bool>("DocFolderUnlock", pFolder_id, pUser_ID); }
    // The new parent comes before the old one, the reverse of DocDocMove and DocTreatmentMove.
    // Moving folder 12 from parent 3 to parent 8 is DocFolderMove(12, 8, 3, user), while moving
    // document 12 between the same folders is DocDocMove(12, 3, 8, user). All arguments are int,
    // so a wrong order compiles.
    bool DocFolderMove(int pFolder_id, int pNewParent_id, int pOldParent, int pUser_ID)
    {
        return Invoke<bool>("DocFolderMove", pFolder_id, pNewParent_id, pOldParent, pUser_ID);
    }
    QString DocFolderChildren(int pFolder_id) { return Invoke<QString>("DocFolderChildren", pFolder_id); }
    // The size is delivered as text. Parse it before adding or comparing, since comparing strings
    // puts "9" after "10". DocFolderAllTotalDocSize answers in the same form.
    QString DocFolderTotalDocSize(int pFolder_id, int pUser_ID)
    {
        return Invoke<QString>("DocFolderTotalDocSize", pFolder_id, pUser_ID);
    }
    QString DocFolderAllTotalDocSize(int pFolder_id, int pUser_ID)
    {
        return Invoke<QString>("DocFolderAllTotalDocSize", pFolder_id, pUser_ID);
    }
    QString DocFolderFullPath(int pFolder_id, const QString &pDelimiter)
    {
        return Invoke<QString>("DocFolderFullPath", pFolder_id, pDelimiter);
    }
    // Looks like DocFolderFullPath, with the same folder number and delimiter, but asks a
    // different server method. The delimiter is the caller's choice and is sent unchanged.
    QString FolderFullPath(int pFolder_id, const QString &pDelimiter)
    {
        return Invoke<QString>("FolderFullPath", pFolder_id, pDelimiter);
    }
    bool DocDocExists(int pDoc_CRC, QString &FileName, int &pDoc_id, QString &pPath, int PuserID)
    {
        // FileName is the only in-out argument: it is sent and can be replaced by the reply, so
        // pass a copy if the original name is still needed. pDoc_id and pPath are outputs only,
        // and the user comes after them instead of near the front.
        return Invoke<bool>("DocDocExists", pDoc_CRC, rpcVar(FileName), rpcOut(pDoc_id), rpcOut(pPath), PuserID);
    }
    int DocDocAddNew(const QString &pDocName, const QString &pDocPath, const Money &treatment_ID, int pFolder_id,
                     int pDocSize, int pDocCRC, int pUser_ID, const QByteArray &pFileData)
    {
        // The size comes before the CRC here, while DocDocCheckIn wants the CRC first. For size
        // 1000 and CRC 77 the pair is (1000, 77) here and (77, 1000) there. Both are signed 32-bit
        // ints, so 2147483647 is the largest size that fits, and an unsigned CRC of 0x80000000 or
        // more is carried as a negative number.
        return Invoke<int>("DocDocAddNew", pDocName, pDocPath, treatment_ID, pFolder_id, pDocSize, pDocCRC, pUser_ID,
                           pFileData, QJsonValue());
    }
    bool DocDocCheckIn(const Money &treatment_ID, int pFolder_id, int pDoc_id, int pDocCRC, int pDocSize, int pUser_ID,
                       const QByteArray &pFileData, const QString &pRemark)
    {
        // The remark stands between the file data and the null callback, unlike DocDocAddNew,
        // where the callback directly follows the data. Swapping the last two arguments to match
        // would break the call.
        return Invoke<bool>("DocDocCheckIn", treatment_ID, pFolder_id, pDoc_id, pDocCRC, pDocSize, pUser_ID, pFileData,
                            pRemark, QJsonValue());
    }
    bool DocDocUndoCheckout(int pFolder_id, int pDoc_id, int pUser_ID)
    {
        return Invoke<bool>("DocDocUndoCheckout", pFolder_id, pDoc_id, pUser_ID);
    }
    QByteArray DocDocCopyOut(int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("DocDocCopyOut", pFolder_id, pDoc_id, pUser_ID, CheckPath, rpcOut(FIndex));
    }
    // The arguments are the same as for DocDocCopyOut; only the name tells the server which of the
    // two is wanted. Keep the pair distinct when changing either.
    QByteArray DocDocCopyOutForPreview(int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath, int &FIndex)
    {
        return Invoke<QByteArray>("DocDocCopyOutForPreview", pFolder_id, pDoc_id, pUser_ID, CheckPath, rpcOut(FIndex));
    }
    // Returns a count, not a yes or no, so 1 and 5 both mean that the name is there. Compare with
    // 0 to test for existence.
    int DocNameExistCount(const QString &TableName, const QString &CRI)
    {
        return Invoke<int>("DocNameExistCount", TableName, CRI);
    }
    // ---- Archive: moves, locks and deletion ----
    // Documents and treatments (treatment numbers are Money); false with ErrorMessage on failure.
    bool DocDocMove(int pDoc_id, int POldFolder_ID, int PNewFolder_Id, int pUser_ID)
    {
        return Invoke<bool>("DocDocMove", pDoc_id, POldFolder_ID, PNewFolder_Id, pUser_ID);
    }
    // The folder comes before the document here and in DocDocUnLock, but DocDocDelete takes the
    // document first. For document 40 in folder 5 that is DocDocLock(5, 40, user) and
    // DocDocDelete(40, 5, user). Nothing but the order tells the two numbers apart.
    bool DocDocLock(int pFolder_id, int pDoc_id, int pUser_ID)
    {
        return Invoke<bool>("DocDocLock", pFolder_id, pDoc_id, pUser_ID);
    }
    bool DocDocUnLock(int pFolder_id, int pDoc_id, int pUser_ID)
    {
        return Invoke<bool>("DocDocUnLock", pFolder_id, pDoc_id, pUser_ID);
    }
    bool DocDocDelete(int pDoc_id, int pFolder_id, int pUser_ID)
    {
        return Invoke<bool>("DocDocDelete", pDoc_id, pFolder_id, pUser_ID);
    }
    // A treatment is addressed by its own number alone, with no folder, unlike the lock of a
    // document. Since that number is a Money and the user an int, keep the types when passing a
    // value on.
    bool DocTreatmentLock(const Money &pTreatment_id, int pUser_ID)
    {
        return Invoke<bool>("DocTreatmentLock", pTreatment_id, pUser_ID);
    }
    bool DocTreatmentUnLock(const Money &pTreatment_id, int pUser_ID)
    {
        return Invoke<bool>("DocTreatmentUnLock", pTreatment_id, pUser_ID);
    }
    // Needs both folders although locking and deleting a treatment need none. The old folder goes
    // first, as in DocDocMove.
    bool DocTreatmentMove(const Money &pTreatmentID, int POldFolder_ID, int PNewFolder_Id, int pUser_ID)
    {
        return Invoke<bool>("DocTreatmentMove", pTreatmentID, POldFolder_ID, PNewFolder_Id, pUser_ID);
    }
    bool DocTreatmentDelete(const Money &pTreatmentID, int pUser_ID)
    {
        return Invoke<bool>("DocTreatmentDelete", pTreatmentID, pUser_ID);
    }
    // ---- Archive: relationships, settings and assignment completion ----
    bool DocAddDocRelationShip(int MainDoc_ID, int Related_Doc_ID, int pFolder_id, int pUser_ID)
    {
        // The main document goes first and the related one second. Keep the same order in
        // DocDeleteRelatedDoc and DocISDocRelated, because the two numbers are otherwise
        // indistinguishable.
        return Invoke<bool>("DocAddDocRelationShip", MainDoc_ID, Related_Doc_ID, pFolder_id, pUser_ID);
    }
    bool DocDeleteRelatedDoc(int MainDoc_ID, int Related_Doc_ID, int pFolder_id, int pUser_ID)
    {
        return Invoke<bool>("DocDeleteRelatedDoc", MainDoc_ID, Related_Doc_ID, pFolder_id, pUser_ID);
    }
    // Has no folder parameter, unlike the methods that add and delete a relation, so the third
    // number here is the user.
    bool DocISDocRelated(int MainDoc_ID, int Related_Doc_ID, int pUser_ID)
    {
        return Invoke<bool>("DocISDocRelated", MainDoc_ID, Related_Doc_ID, pUser_ID);
    }
    // RelName and Remark go URL then letter-pair encoded (EncodeFreeText).
    bool DocAddTreatmentRelationShip(const Money &Maintreatment_ID, const Money &Related_Treatment_ID, int pFolder_id,
                                     int pUser_ID, int Rel_ID, const QString &RelName, const QString &Remark)
    {
        // Both the relation's number and its name are sent, and nothing here checks that they
        // belong together, so the caller has to supply a matching pair.
        return Invoke<bool>("DocAddTreatmentRelationShip", Maintreatment_ID, Related_Treatment_ID, pFolder_id, pUser_ID,
                            Rel_ID, RelName, Remark);
    }
    bool DocDeleteRelatedTreatment(const Money &MainTreat_ID, const Money &Related_Treat_ID, int pFolder_id,
                                   int pUser_ID)
    {
        return Invoke<bool>("DocDeleteRelatedTreatment", MainTreat_ID, Related_Treat_ID, pFolder_id, pUser_ID);
    }
    // The default value travels with the request and the result is text, so a numeric setting must
    // be converted by the caller.
    QString DocReadGeneralSetting(int Set_Id, const QString &Set_DefaultValue)
    {
        return Invoke<QString>("DocReadGeneralSetting", Set_Id, Set_DefaultValue);
    }
    void DocSaveGeneralSetting(int Set_Id, const QString &Set_Name, const QString &Set_DefaultValue)
    {
        Invoke("DocSaveGeneralSetting", Set_Id, Set_Name, Set_DefaultValue);
    }
    // Has neither a result nor an output argument, so nothing of what the server reads comes back
    // to the caller through this call.
    void DocReadSetupOptions(int User_Id, int Dept_ID) { Invoke("DocReadSetupOptions", User_Id, Dept_ID); }
    bool DocMarkAssignedTaskComplted(int pDoc_id, int PuserID)
    {
        return Invoke<bool>("DocMarkAssignedTaskComplted", pDoc_id, PuserID);
    }
    void DocUpdateLogUser(int pUser_ID, int op_Security, int op_Table, const QString &pRemarks, qint16 PTable_ID,
                          double PAutoNo)
    {
        // PTable_ID is 16-bit and PAutoNo a double, although PAutoNo is an int in the file methods
        // above. An int converts to double without loss, since a double holds whole numbers
        // exactly up to 9007199254740992 (2 to the 53rd).
        Invoke("DocUpdateLogUser", pUser_ID, op_Security, op_Table, pRemarks, PTable_ID, PAutoNo);
    }
    // ---- Archive: classes, keywords and properties ----
    // Value texts "fieldNo;value|...", keyword texts words separated by blanks; false with ErrorMessage on failure.
    bool DocUpdateClassFieldsData(int pFolder_id, int pDoc_id, const Money &pTreatment_id, const QString &sFieldData,
                                  int pUser_ID)
    {
        // A text such as "3;Blue|7;12" gives field 3 the value Blue and field 7 the value 12. The
        // caller builds this text; the proxy neither splits nor checks it. The order of the keys
        // is folder, document, treatment.
        return Invoke<bool>("DocUpdateClassFieldsData", pFolder_id, pDoc_id, pTreatment_id, sFieldData, pUser_ID);
    }
    bool DocUpdateEmpDeptClassFieldsData(const Money &Pdept_ID, const Money &PEmp_ID, const QString &sFieldData,
                                         int pUser_ID)
    {
        return Invoke<bool>("DocUpdateEmpDeptClassFieldsData", Pdept_ID, PEmp_ID, sFieldData, pUser_ID);
    }
    // The keys here are all Money and the document comes before the folder, whereas
    // DocUpdateClassFieldsData takes ints with the folder first. Department and employee numbers
    // share this one method for reading but have a separate one for writing. The values arrive in
    // sFieldData; the result only says whether the call succeeded.
    bool DocGetClassFieldsData(const Money &pDoc_id, const Money &pFolder_id, const Money &pTreatment_id,
                               const Money &Pdept_ID, const Money &PEmp_ID, QString &sFieldData)
    {
        return Invoke<bool>("DocGetClassFieldsData", pDoc_id, pFolder_id, pTreatment_id, Pdept_ID, PEmp_ID,
                            rpcOut(sFieldData));
    }
    // The next number comes as the result, as text, and CanModifyField comes beside it as an
    // output. Read both from the same call so that they belong together.
    QString DocGetNextClassField_ID(int pClass_ID, int pField_Id, bool &CanModifyField)
    {
        return Invoke<QString>("DocGetNextClassField_ID", pClass_ID, pField_Id, rpcOut(CanModifyField));
    }
    // The question and the deletion are separate server calls, so a true here is no promise that
    // DocDeleteClass will succeed a moment later. Test the result of the deletion too. The same
    // holds for the custom field and list pairs below.
    bool DocCanDeleteClass(int pClass_ID) { return Invoke<bool>("DocCanDeleteClass", pClass_ID); }
    bool DocCanDeleteClassField(int pClass_ID, int pField_Id)
    {
        return Invoke<bool>("DocCanDeleteClassField", pClass_ID, pField_Id);
    }
    bool DocCanDeleteCustomField(int pField_Id) { return Invoke<bool>("DocCanDeleteCustomField", pField_Id); }
    bool DocCanDeleteVlaueLists(int pList_id) { return Invoke<bool>("DocCanDeleteVlaueLists", pList_id); }
    bool DocDeleteClass(int pClass_ID, int pUser_ID) { return Invoke<bool>("DocDeleteClass", pClass_ID, pUser_ID); }
    bool DocDeleteCustomField(int pField_Id, int pUser_ID)
    {
        return Invoke<bool>("DocDeleteCustomField", pField_Id, pUser_ID);
    }
    bool DocDeleteVlaueLists(int pList_id, int pUser_ID)
    {
        return Invoke<bool>("DocDeleteVlaueLists", pList_id, pUser_ID);
    }
    // The text is in List and the bool only reports success, so check the result before using
    // List.
    bool DocGetList(int pList_id, QString &List) { return Invoke<bool>("DocGetList", pList_id, rpcOut(List)); }
    bool DocAddCalssFieldsToDocListView(const QString &FieldList_ids, const QString &SQLWhere, QString &FieldsNames)
    {
        return Invoke<bool>("DocAddCalssFieldsToDocListView", FieldList_ids, SQLWhere, rpcOut(FieldsNames));
    }
    // Differs from DocAddCalssFieldsToDocListView only in expecting the filter already encoded.
    // The proxy does not encode it, and both versions take a QString, so handing a plain filter to
    // this one compiles.
    bool DocAddCalssFieldsEncrToDocListView(const QString &FieldList_ids, const QString &EncrSQLWhere,
                                            QString &FieldsNames)
    {
        return Invoke<bool>("DocAddCalssFieldsEncrToDocListView", FieldList_ids, EncrSQLWhere, rpcOut(FieldsNames));
    }
    bool DocGetDocKeywords(int pDoc_id, QString &pKeywords, int pUser_ID)
    {
        // The keywords are an output in the middle of the list, with the user after it. Keep that
        // place: the output does not always come last in this class.
        return Invoke<bool>("DocGetDocKeywords", pDoc_id, rpcOut(pKeywords), pUser_ID);
    }
    bool DocGetTreatmentKeywords(const Money &pTreatmentID, QString &pKeywords, int pUser_ID)
    {
        return Invoke<bool>("DocGetTreatmentKeywords", pTreatmentID, rpcOut(pKeywords), pUser_ID);
    }
    // The treatment comes first here, then folder and document, while DocUpdateClassFieldsData
    // puts the treatment third. DocUpdateTreatMentKeywords takes no folder or document at all.
    bool DocUpdateDocKeywords(const Money &pTreatment_id, int pFolder_id, int pDoc_id, const QString &pKeywords,
                              int pUser_ID)
    {
        return Invoke<bool>("DocUpdateDocKeywords", pTreatment_id, pFolder_id, pDoc_id, pKeywords, pUser_ID);
    }
    bool DocUpdateTreatMentKeywords(const Money &pTreatment_id, const QString &pKeywords, int pUser_ID)
    {
        return Invoke<bool>("DocUpdateTreatMentKeywords", pTreatment_id, pKeywords, pUser_ID);
    }
    // Reads a folder's own properties, so there is no document number. The five outputs follow the
    // user in the server's order; KeyWords and ClassData are adjacent strings and easy to
    // exchange.
    bool DocGetFolderProp(int pFolder_id, int pUser_ID, QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName,
                          QString &KeyWords, QString &ClassData)
    {
        return Invoke<bool>("DocGetFolderProp", pFolder_id, pUser_ID, rpcOut(PDoc_Remark), rpcOut(pDoc_Class_Id),
                            rpcOut(pClassName), rpcOut(KeyWords), rpcOut(ClassData));
    }
    bool DocGetFolderDocProp(int pFolder_id, int pDoc_id, int pUser_ID, int &pDocFolder_ID, QString &PDoc_Remark,
                             int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id, QString &pFolderClass_Name,
                             QString &KeyWords, QString &ClassData, QString &FolderClassData)
    {
        // Twelve arguments are sent: three inputs and nine outputs. pFolder_id is the folder asked
        // about and pDocFolder_ID is the one that comes back, so use separate variables for them.
        // Several outputs of one type stand next to each other, and a swapped pair would show one
        // property under the name of another.
        return Invoke<bool>("DocGetFolderDocProp", pFolder_id, pDoc_id, pUser_ID, rpcOut(pDocFolder_ID),
                            rpcOut(PDoc_Remark), rpcOut(pDoc_Class_Id), rpcOut(pClassName), rpcOut(pFolder_Class_Id),
                            rpcOut(pFolderClass_Name), rpcOut(KeyWords), rpcOut(ClassData), rpcOut(FolderClassData));
    }
    bool DocGetFolderTreatmentProp(const Money &pTreatment_id, int pUser_ID, int &pDocFolder_ID, QString &PDoc_Remark,
                                   int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id,
                                   QString &pFolderClass_Name, QString &KeyWords, QString &ClassData,
                                   QString &FolderClassData)
    {
        // Fills the same nine outputs in the same order as DocGetFolderDocProp, but a single
        // treatment number replaces folder and document. A change to one output list should be
        // compared with the other.
        return Invoke<bool>("DocGetFolderTreatmentProp", pTreatment_id, pUser_ID, rpcOut(pDocFolder_ID),
                            rpcOut(PDoc_Remark), rpcOut(pDoc_Class_Id), rpcOut(pClassName), rpcOut(pFolder_Class_Id),
                            rpcOut(pFolderClass_Name), rpcOut(KeyWords), rpcOut(ClassData), rpcOut(FolderClassData));
    }
    bool DocGetFolderDocAssignmentProp(int pFolder_id, int pDoc_id, int pUser_ID, int &pDocFolder_ID,
                                       QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName,
                                       int &pFolder_Class_Id, QString &pFolderClass_Name, QString &ClassData,
                                       QString &FolderClassData, int &FCurrent_Assignment_Id,
                                       int &DCurrent_Assignment_Id)
    {
        // This list looks like the one of DocGetFolderDocProp but has no KeyWords, and it ends
        // with two assignment numbers, so there are ten outputs. A caller that also needs keywords
        // has to get them from another method.
        return Invoke<bool>("DocGetFolderDocAssignmentProp", pFolder_id, pDoc_id, pUser_ID, rpcOut(pDocFolder_ID),
                            rpcOut(PDoc_Remark), rpcOut(pDoc_Class_Id), rpcOut(pClassName), rpcOut(pFolder_Class_Id),
                            rpcOut(pFolderClass_Name), rpcOut(ClassData), rpcOut(FolderClassData),
                            rpcOut(FCurrent_Assignment_Id), rpcOut(DCurrent_Assignment_Id));
    }
    bool DocUpdateFolderDocProp(int pDoc_id, int pDocFolder_ID, const Money &pTreatment_id, const QString &PDoc_Remark,
                                const QString &KeyWords, const QString &ClassData, int pDoc_Class_Id, int pUser_ID)
    {
        // Takes back part of what DocGetFolderDocProp delivers, in another order: the class number
        // follows the texts here but stands between them there. Class and folder names are not
        // sent, only numbers.
        return Invoke<bool>("DocUpdateFolderDocProp", pDoc_id, pDocFolder_ID, pTreatment_id, PDoc_Remark, KeyWords,
                            ClassData, pDoc_Class_Id, pUser_ID);
    }
    bool DocUpdateFolderTreatmentProp(const Money &pTreatmentID, const QString &PDoc_Remark, const QString &KeyWords,
                                      const QString &ClassData, int pDoc_Class_Id, int pUser_ID)
    {
        // The treatment form leaves out the document and the folder. The texts and the class
        // number keep the order used in DocUpdateFolderDocProp.
        return Invoke<bool>("DocUpdateFolderTreatmentProp", pTreatmentID, PDoc_Remark, KeyWords, ClassData,
                            pDoc_Class_Id, pUser_ID);
    }

    // The file methods with the file read from or written to a device part by part, never whole
    // in memory (a download answers the bytes written, -1 when the server sent no file).
    QString DocCheckIn(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                       const QString &FilePrefix, QIODevice &pFileData, const QString &ProvName)
    {
        // The type of the file argument selects this overload, and both overloads call the same
        // server method. rpcUpload takes the place of the byte array, so the null callback and
        // ProvName keep their positions. The device must be open for reading, and as it is a
        // non-const reference, a temporary cannot be passed.
        return Invoke<QString>("DocCheckIn", pUser_ID, pTableName, pFieldName, FCRI, FilePrefix, rpcUpload(pFileData),
                               QJsonValue(), ProvName);
    }
    QString DocCheckIn_1(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                         QIODevice &pFileData, const QString &ProvName)
    {
        return Invoke<QString>("DocCheckIn_1", pUser_ID, pTableName, pFieldName, FCRI, rpcUpload(pFileData),
                               QJsonValue(), ProvName);
    }
    QString DocCheckIn_2(int pUser_ID, const QString &pTableName, QIODevice &pFileData)
    {
        return Invoke<QString>("DocCheckIn_2", pUser_ID, pTableName, rpcUpload(pFileData), QJsonValue());
    }
    QString DocCheckIn_3(int pUser_ID, const QString &FileName, QIODevice &pFileData)
    {
        return Invoke<QString>("DocCheckIn_3", pUser_ID, FileName, rpcUpload(pFileData), QJsonValue());
    }
    QString DocCheckIn_Fdir(int pUser_ID, const QString &FileName, const QString &DirName, QIODevice &pFileData)
    {
        return Invoke<QString>("DocCheckIn_Fdir", pUser_ID, FileName, DirName, rpcUpload(pFileData), QJsonValue());
    }
    QString UpLoadFile(int pUser_ID, const QString &FileName, QIODevice &pFileData)
    {
        return Invoke<QString>("UpLoadFile", pUser_ID, FileName, rpcUpload(pFileData), QJsonValue());
    }
    // The extra target parameter tells this overload from the one that returns the bytes. Test the
    // result for -1 and not for 0: an empty file also writes 0 bytes, yet it was sent. The target
    // must be open for writing.
    qint64 DocCopyOutForPreview(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                                const QString &CheckPath, int &FIndex, QIODevice &target)
    {
        // The target goes to InvokeDownload before the method name because it is not a server
        // argument. The six arguments after the name are the same as in the in-memory version and
        // must change together with it.
        return InvokeDownload(target, "DocCopyOutForPreview", pUser_ID, pTableName, pFieldName, FCRI, CheckPath,
                              rpcOut(FIndex));
    }
    qint64 DocCopyOutForPreview_1(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                  const QString &FCRI, const QString &CheckPath, int &FIndex, QIODevice &target)
    {
        return InvokeDownload(target, "DocCopyOutForPreview_1", pUser_ID, pTableName, pFieldName, FCRI, CheckPath,
                              rpcOut(FIndex));
    }
    qint64 DocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex, QIODevice &target)
    {
        return InvokeDownload(target, "DocCopyOutForPreview_2", pUser_ID, CheckPath, rpcOut(FIndex));
    }
    qint64 ClokDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex, QIODevice &target)
    {
        return InvokeDownload(target, "ClokDataCopyOutForPreview_2", pUser_ID, CheckPath, rpcOut(FIndex));
    }
    qint64 DirDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, const QString &DirName, int &FIndex,
                                      QIODevice &target)
    {
        return InvokeDownload(target, "DirDataCopyOutForPreview_2", pUser_ID, CheckPath, DirName, rpcOut(FIndex));
    }
    QString DocDocCheckIn_2(int pUser_ID, const QString &pTableName, QIODevice &pFileData)
    {
        return Invoke<QString>("DocDocCheckIn_2", pUser_ID, pTableName, rpcUpload(pFileData), QJsonValue());
    }
    QString DocDocCheckIn_3(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                            QIODevice &pFileData, const QString &ProvName)
    {
        return Invoke<QString>("DocDocCheckIn_3", pUser_ID, pTableName, pFieldName, FCRI, rpcUpload(pFileData),
                               QJsonValue(), ProvName);
    }
    QString DocDocCheckIn_4(int PAutoNo, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                            QIODevice &pFileData, const QString &ProvName)
    {
        // PAutoNo comes before the user here as well, as in the version with a byte array. A
        // change to the server's parameters has to be made in both.
        return Invoke<QString>("DocDocCheckIn_4", PAutoNo, pUser_ID, pTableName, pFieldName, rpcUpload(pFileData),
                               QJsonValue(), ProvName);
    }
    qint64 DocDocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex, QIODevice &target)
    {
        return InvokeDownload(target, "DocDocCopyOutForPreview_2", pUser_ID, CheckPath, rpcOut(FIndex));
    }
    qint64 DocDocCopyOutForPreview_3(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                     const QString &FCRI, const QString &CheckPath, int &FIndex, QIODevice &target)
    {
        return InvokeDownload(target, "DocDocCopyOutForPreview_3", pUser_ID, pTableName, pFieldName, FCRI, CheckPath,
                              rpcOut(FIndex));
    }
    qint64 DocDocCopyOutForPreview_4(int PAutoNo, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                     const QString &CheckPath, int &FIndex, QIODevice &target)
    {
        return InvokeDownload(target, "DocDocCopyOutForPreview_4", PAutoNo, pUser_ID, pTableName, pFieldName, CheckPath,
                              rpcOut(FIndex));
    }
    int DocDocAddNew(const QString &pDocName, const QString &pDocPath, const Money &treatment_ID, int pFolder_id,
                     int pDocSize, int pDocCRC, int pUser_ID, QIODevice &pFileData)
    {
        // The size and the CRC are still separate arguments and are not taken from the device, so
        // the caller must determine them beforehand. Reading the device to compute the CRC moves
        // its position; set it back to the start before this call. The size again precedes the
        // CRC.
        return Invoke<int>("DocDocAddNew", pDocName, pDocPath, treatment_ID, pFolder_id, pDocSize, pDocCRC, pUser_ID,
                           rpcUpload(pFileData), QJsonValue());
    }
    bool DocDocCheckIn(const Money &treatment_ID, int pFolder_id, int pDoc_id, int pDocCRC, int pDocSize, int pUser_ID,
                       QIODevice &pFileData, const QString &pRemark)
    {
        // The CRC precedes the size, and the remark stays between the upload and the null
        // callback, exactly as in the overload with a byte array.
        return Invoke<bool>("DocDocCheckIn", treatment_ID, pFolder_id, pDoc_id, pDocCRC, pDocSize, pUser_ID,
                            rpcUpload(pFileData), pRemark, QJsonValue());
    }
    qint64 DocDocCopyOut(int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath, int &FIndex,
                         QIODevice &target)
    {
        // Two results reach the caller besides the file: the number of bytes written and FIndex.
        // The target's contents can be used only after the return value has been checked.
        return InvokeDownload(target, "DocDocCopyOut", pFolder_id, pDoc_id, pUser_ID, CheckPath, rpcOut(FIndex));
    }
    qint64 DocDocCopyOutForPreview(int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath, int &FIndex,
                                   QIODevice &target)
    {
        return InvokeDownload(target, "DocDocCopyOutForPreview", pFolder_id, pDoc_id, pUser_ID, CheckPath,
                              rpcOut(FIndex));
    }
};
