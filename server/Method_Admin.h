#pragma once

// The data methods of a client session (TMethodAdmin): each session has one instance, working on
// the session's database connection (TSessionConnection, shared with the security class), which
// setDbName opens and a call that needs it opens again after an idle close; the session's named
// providers; the
// single-value lookups, counts, sums and next keys the screens ask for; statements and
// deletions; and the schema upgrade the client asks for after every connect.
//
// Arguments arrive encoded as the client sends them: names (tables, fields, providers)
// letter-pair encoded, free texts (SQL, criteria, statements, database names) URL-encoded and
// then letter-pair encoded; each method says which. Table names, and the key field of
// Get_Next_ID, must be plain identifiers (letters, digits and "_", optionally in brackets);
// field arguments of DLookup and DSum may be expressions ("Qty *(Cost+ Added_Tax_amount)").
// Criteria and statements are the client's SQL and run as given: running them is the job.
//
// Failures: every published method except ErrorMessage and ErrorMessageCode first clears the
// session error text. A method that fails either keeps the message as the session error text
// (read with ErrorMessage) and returns its failure value (False, 0, "0"), or raises, so that the
// client gets the message as an error; each method says which. With the connection closed (no
// database chosen, or one that did not open) the lookups answer 0 and the statements False.
//
// An instance lives on its session's thread and is used only there.

#include "core/Money.h"
#include "data/Provider.h"
#include "rpc/RpcProviderHost.h"
#include "server/archive/Doc_Archive.h"
#include "server/files/File_Store.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

class TRpcCallback;
class TRpcDispatcher;
class TSessionFiles;
class Tx11AdoConnection;
class Tx11ProviderList;

class TMethodAdmin : public IRpcProviderHost, public TArchiveSession
{
public:
    // Closed connection; the designed providers, bound to it.
    TMethodAdmin();
    ~TMethodAdmin() override;
    TMethodAdmin(const TMethodAdmin &) = delete;
    TMethodAdmin &operator=(const TMethodAdmin &) = delete;

    // ---- The session ----------------------------------------------------------------------------

    // Opens the named database (a free text; empty: the server's default database) on the
    // session's connection, closing what it had, and binds the providers to it. A database that
    // does not open leaves the connection closed; the reason goes to the daily log and the
    // session error text. When the session is logged in and the database changes, the login
    // ends: it belonged to the other database.
    void setDbName(const QString &_currDBName);
    // The engine of the session's database from the server's settings (of the server's default
    // database before setDbName): IsAccess true for the file engine. False when no database is
    // configured.
    bool GetConnectionType(bool &IsAccess);
    QString GetVersion();
    QString ErrorMessage();
    // Set by a failed provider update (1), else 0.
    int ErrorMessageCode();
    // Today as a date integer and now as hour * 100 + minute, on the server's clock.
    int Get_ServerDate();
    int Get_ServerTime();
    // Compacts the session's database (VACUUM), sending "Reset:1" and then "Update:1:1" to the
    // callback. No table is dropped or made, whatever DropPosted says. Raises when no database
    // is open or the engine refuses.
    void RepairDB(int pUser_ID, const TRpcCallback &pCallBack, bool DropPosted);
    // Does nothing; False.
    bool FixArabicInDB();
    // Does nothing.
    void UpdateLogUser(int pUser_ID, int op_Security, int op_Table, const QString &pRemarks, qint16 PTable_ID,
                       double PAutoNo);

    // ---- Named providers ------------------------------------------------------------------------

    // Gives the provider (letter pairs; made when the session has none of that name, ignoring
    // case) the SQL (free text); a non-empty criteria (free text, "*" read as "%") is appended
    // after "  where ". False, with the message, when the name is not a valid provider name.
    bool SetProviderSQLEncr(const QString &pProviderName, const QString &pSQL, const QString &CRI);
    // Plain texts. Sets the SQL of an existing provider and, with parameters, fills its
    // placeholders (":P1;..." values separated by ";") and opens it. False, with the message, for
    // an unknown name or a statement the engine refuses.
    bool SetProviderSQL(const QString &pProviderName, const QString &pSQL, const QString &pParams);
    // Plain texts. Fills the placeholders and opens the provider; False, with the message, for an
    // unknown name or a statement the engine refuses.
    bool SetProviderParams(const QString &pProviderName, const QString &pParams);
    // Plain text. Closes the provider; an unknown name does nothing.
    bool CloseProvider(const QString &pProviderName);
    // Letter pairs. Runs the statement of every open provider of that name again; an unknown or
    // closed provider is left alone. False when the statement fails (no message is kept).
    bool RefreshProvider(const QString &pProviderName);

    // ---- Generic data services ------------------------------------------------------------------

    // The first value of "Select <field> From <table> Where (<criteria>)" as text: "0" for no row
    // or null; amounts as plain decimals ("12.5"). Table and field: letter pairs; criteria: free
    // text. A failure gives "0" with the message.
    QString DLookup(const QString &TableName, const QString &FieldName, const QString &Criteria);
    // The number of rows; 0 with the message on failure.
    int DCount(const QString &TableName, const QString &Criteria);
    // The sum of the field (an expression); 0 for no rows and, with the message, on failure.
    Money DSum(const QString &TableName, const QString &FieldName, const QString &Criteria);
    // The next key of the field among the rows the criteria picks (all three letter pairs only):
    // the largest number plus 1; for text keys the key with the largest trailing number, plus 1
    // (see Tx11AdoConnection::GetNextID). Raises when the table or field does not exist or is
    // not an identifier, when the next text key is not a number ("A10"), and whenever no number
    // was read (no database place, the time limit, a failed read, a field of another type): the
    // error's text is also the session error text. Never answers a number it did not read.
    int Get_Next_ID(const QString &TableName, const QString &FieldName, const QString &Criteria);
    // Runs the statements (free text, separated by ";" outside literals) in one transaction:
    // all of them or, at the first failure, none; False with the message then.
    bool Exec(const QString &Ps);
    // "Delete From <table> where <criteria>" (letter pairs; free text). An empty criteria is
    // refused: False with a message, nothing deleted.
    bool DeleteRecord(const QString &TableName, const QString &Criteria);
    // True when the session's database has the table (plain text), ignoring letter case. Raises
    // when no database is open.
    bool CheckIfTableExist(const QString &TableName);
    // The items of a value list as "Row_id.Row_data|..."; True also for a list without items,
    // False with the message when the list cannot be read.
    bool GetList(int pList_id, QString &List);
    // Deletes a value list with its items in one transaction, then refreshes the provider (plain
    // text). False with the message when the deletion failed.
    bool DeleteVlaueLists(int pList_id, int pUser_ID, const QString &ProvName);
    // Deletes the unfinished attendance rows (Check_in <> Check_out). False with "No records for
    // uncomplete transactions" (Arabic when IsRightLeft) when there are none or it fails.
    bool KillUncompleteTrans(bool IsRightLeft);

    // ---- Schema upgrade -------------------------------------------------------------------------

    // Brings the session's database to the current schema and version (UpgradeSessionDatabase).
    // Raises when no database is open or a step of the version chain failed.
    void DoUpgrade();

    // ---- Accounting (Voucher_Sums, Cash_Ledgers, Voucher_Postings, Voucher_Deletion,
    // Lease_Recompute, Cash_Transfers) -------------------------------------------------------------
    //
    // Dates are date integers, amounts Money. A failure of any of these (no database open, a
    // statement the engine refuses) raises, so that the client never takes it for a zero or a
    // refusal; refusals raise with their message.

    // Box balances on or before the day: rent cash, insurance cash (every user for UserID <= 0),
    // rent cheque and rent card of one user.
    Money CashAmountUser(int UserID, int ADate);
    Money CashInsuranceAmountUser(int UserID, int ADate);
    Money CheckAmount(int ADate, int vUser_ID);
    Money CreditCardAmount(int ADate, int vUser_ID);
    // Balances before the day, of every user or of one.
    Money PreviousCashAmount(int ADate);
    Money PreviousCashAmountUser(int ADate, int vUser_ID);
    Money PreviousCheckAmount(int ADate);
    Money PreviousCheckAmountUser(int ADate, int vUser_ID);
    Money PreviousCreditCardAmount(int ADate);
    Money PreviousCreditCardAmountUser(int ADate, int vUser_ID);
    Money PreviousCashInsuranceAmount(int ADate);
    Money PreviousCashInsuranceAmountUser(int ADate, int vUser_ID);
    Money PreviousCheckInsuranceAmount(int ADate);
    Money PreviousCheckInsuranceAmountUser(int ADate, int vUser_ID);
    Money PreviousCreditCardInsuranceAmount(int ADate);
    Money PreviousCreditCardInsuranceAmountUser(int ADate, int vUser_ID);
    // The credits (C) and debits (D) of the day, of every user or of one.
    void CurrentCashAmountCreditDebit(int ADate, Money &C, Money &D);
    void CurrentCashAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D);
    void CurrentCheckAmountCreditDebit(int ADate, Money &C, Money &D);
    void CurrentCheckAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D);
    void CurrentCreditCardAmountCreditDebit(int ADate, Money &C, Money &D);
    void CurrentCreditCardAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D);
    void CurrentCashInsuranceAmountCreditDebit(int ADate, Money &C, Money &D);
    void CurrentCashInsuranceAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D);
    void CurrentCheckInsuranceAmountCreditDebit(int ADate, Money &C, Money &D);
    void CurrentCheckInsuranceAmountCreditDebitUser(int ADate, int vUser_ID, Money &C, Money &D);
    void CurrentCreditCardInsuranceAmountCreditDebit(int ADate, Money &C, Money &D);
    void CurrentCreditCardInsuranceAmountCreditDebitUSer(int ADate, int vUser_ID, Money &C, Money &D);
    // The day's cash balance of every user but the one.
    Money DayCashAmountForOthers(int vUser_ID, int ADate);
    Money DayCashInsuranceAmountForOthers(int vUser_ID, int ADate);
    // The closing balance of the latest month of Cash_ledger (debits - credits).
    Money CashAmount();
    // The same figures as CashAmountUser and CashInsuranceAmountUser.
    Money UntilDayCashAmount(int UserID, int ADate);
    Money UntilDayCashInsuranceAmount(int UserID, int ADate);

    // What the tenant owes (Tenants totals with year and month 0, else that ledger month).
    // Exactly one of year and month 0: 0, with the message as the session error text.
    Money TenantBalance(Money Tenant_id, qint16 Year_id, qint16 Month_id);
    // What the lease still owes on rent, and on insurance, as "<amount> Debitor|Creditor";
    // empty for a settled lease and for lease 0.
    QString LeaseBalanceStr(Money Lease_ID);
    QString LeaseInsBalanceStr(Money Lease_ID);
    // The lease's figures piece by piece; the total of rent with taxes and lines.
    Money GetLease_TenantCtotals(int iLease_id, Money &insCredits, Money &insDebits, Money &Credits, Money &Debits,
                                 Money &TotalLease, Money &TotalDamage, Money &TotalMaint, Money &TotalServices);
    // The number the session's last new voucher got; 0 before any.
    int GetCurrentPvoucherID();
    // Posts to the tenant's ledger in a transaction of its own; True.
    bool UpdateTenantLedger(Money Tenant_id, int Trans_date, Money Debits, Money Credits);

    // Cancels a rent (0-4) or insurance (5-8) voucher; False for a type of the other kind.
    bool DeleteVoucher(int Voucher_type, int Voucher_id);
    bool DeleteInsuranceVoucher(int Voucher_type, int Voucher_id);

    // Recomputes the lease's stored totals with the tax rates of the session's database.
    void UpdateLease_TenantCRedits(int iLease_id);
    bool CheckUnitStatus(int D_in, int D_out, const QString &UnitID, int TransLeaseID);
    bool ChangeUnitStatus(const QString &UnitID, qint16 UnitStatus);
    bool EndUnitLease(const QString &UnitID, int TransLeaseID);

    // A transfer between two users' rent (insurance) boxes; Remarks URL-encoded then letter
    // pairs; date and time 0: the server's today and now. The transfer's number, and the numbers
    // of the draw and the deposit.
    int SaveCashTransfer(int User_ID_From, int User_ID_To, Money Amount, int Transfer_date, int Transfer_time,
                         int User_id, const QString &Remarks, int &Voucher_ID_From, int &Voucher_ID_To);
    int SaveCashInsuranceTransfer(int User_ID_From, int User_ID_To, Money Amount, int Transfer_date, int Transfer_time,
                                  int User_id, const QString &Remarks, int &Voucher_ID_From, int &Voucher_ID_To);
    // Cancels the transfer and both its vouchers; True.
    bool DeleteCashTransfer(int Transfer_id);
    bool DeleteCashInsuranceTransfer(int Transfer_id);

    // ---- File store (File_Store) -----------------------------------------------------------------
    //
    // Texts are plain unless a method says otherwise. pFileData is the uploaded file, pCallBack
    // receives the write progress (see CopyStreamToFile); pUser_ID is only recorded with a file
    // handed out. An upload writes the whole file or none: on failure the result is "", the
    // message is the session error text and goes to the daily log, and no file or row changes.
    // A name that would lead outside its folder is refused the same way.

    // Stores the file in the storage root under a new stored name (FilePrefix + "_" in front when
    // not blank; the prefix must be a plain name), then sets the field of the rows the criteria
    // (the client's SQL) picks to that name and refreshes the provider. The stored name.
    QString DocCheckIn(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                       const QString &FilePrefix, const QByteArray &pFileData, const TRpcCallback &pCallBack,
                       const QString &ProvName);
    // DocCheckIn without a prefix.
    QString DocCheckIn_1(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                         const QByteArray &pFileData, const TRpcCallback &pCallBack, const QString &ProvName);
    // Stores the file under a new stored name without a table, when pTableName (letter pairs) is
    // the server's upload text (UploadAccessText); else "Incorrect Login".
    QString DocCheckIn_2(int pUser_ID, const QString &pTableName, const QByteArray &pFileData,
                         const TRpcCallback &pCallBack);
    // Stores the file under its name in "Clock-Data", in the named folder (NamedFolder: any other
    // folder is refused: "" with the reason as the session error text), or (UpLoadFile, by the
    // name without its folders) in "Trans"; the given name.
    QString DocCheckIn_3(int pUser_ID, const QString &FileName, const QByteArray &pFileData,
                         const TRpcCallback &pCallBack);
    QString DocCheckIn_Fdir(int pUser_ID, const QString &FileName, const QString &DirName, const QByteArray &pFileData,
                            const TRpcCallback &pCallBack);
    QString UpLoadFile(int pUser_ID, const QString &FileName, const QByteArray &pFileData,
                       const TRpcCallback &pCallBack);
    // Hands out the stored file CheckPath of the storage root when the table (URL then letter
    // pairs, as the field and the criteria) has a row the criteria picks. The file's content, its
    // place in the session's file list in FIndex; none (null) on failure.
    TRpcStream DocCopyOutForPreview(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                    const QString &FCRI, const QString &CheckPath, int &FIndex);
    TRpcStream DocCopyOutForPreview_1(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                      const QString &FCRI, const QString &CheckPath, int &FIndex);
    // Hands out the file of the storage root, of "Clock-Data" or of the named sub-folder.
    TRpcStream DocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex);
    TRpcStream ClokDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex);
    TRpcStream DirDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, const QString &DirName, int &FIndex);
    // The entries of "Clock-Data", or of the named sub-folder, joined by "|" (ListFolderEntries).
    QString GetClokDataFilesList(int pUser_ID);
    QString GetFolderClokDataFilesList(int pUser_ID, const QString &DirName);
    // Deletes the rows the criteria picks (all four texts URL then letter pairs), then the stored
    // files the first of them names directly in the storage root (values of the stored-name
    // pattern only), and refreshes the provider. False, with the message, when the rows could
    // not be read or deleted; no file is removed then.
    bool DocDelete(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                   const QByteArray &pFileData, const TRpcCallback &pCallBack, const QString &ProvName);
    // Releases the file list's element; False, with the message, for an index outside the list.
    bool FreeFileList(int Index);

    // ---- Archive: table-bound files (Doc_Table_Files) ----
    //
    // Files bound to rows of other tables, stored directly in the storage root; for a logged-in
    // session only (else the refusal, and the failure value). Texts are plain unless a method
    // says otherwise; failures are the session error text, and those of the "_4" members also go
    // to the daily log after "DocCheckIn:", "DocCopyOutForPreview:" or "DocDelete:".

    // DocCheckIn_2 for the archive: stores the file under a new stored name when pTableName
    // (letter pairs) is the upload text (UploadAccessText), else "Incorrect Login".
    QString DocDocCheckIn_2(int pUser_ID, const QString &pTableName, const QByteArray &pFileData,
                            const TRpcCallback &pCallBack);
    // DocCheckIn_1 for the archive: the file first, then the field of the rows FCRI picks.
    QString DocDocCheckIn_3(int pUser_ID, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                            const QByteArray &pFileData, const TRpcCallback &pCallBack, const QString &ProvName);
    // Stores the file under a new stored name and refreshes the provider; no row is written (the
    // caller records the name). PAutoNo, pTableName and pFieldName are not used.
    QString DocDocCheckIn_4(int PAutoNo, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                            const QByteArray &pFileData, const TRpcCallback &pCallBack, const QString &ProvName);
    // DocCopyOutForPreview_2 and DocCopyOutForPreview (URL then letter pairs) for the archive.
    TRpcStream DocDocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex);
    TRpcStream DocDocCopyOutForPreview_3(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                         const QString &FCRI, const QString &CheckPath, int &FIndex);
    // Hands out the file CheckPath of the storage root when the table has the row of that AutoNo
    // (else "The required document (<PAutoNo>) not found in database!."), recorded with PAutoNo.
    TRpcStream DocDocCopyOutForPreview_4(int PAutoNo, int pUser_ID, const QString &pTableName,
                                         const QString &pFieldName, const QString &CheckPath, int &FIndex);
    // Deletes the table's row of that AutoNo, then the stored files its values name directly in
    // the storage root, and refreshes the provider. False, with the message, when there is no
    // such row or it could not be read or deleted; no file is removed then. pFieldName, pFileData
    // and pCallBack are not used.
    bool DocDocDelete_4(int PAutoNo, int pUser_ID, const QString &pTableName, const QString &pFieldName,
                        const QByteArray &pFileData, const TRpcCallback &pCallBack, const QString &ProvName);
    // Starts a file method of another unit as the published methods start (the session error
    // text cleared, the session's database followed): the session's file store steps.
    TSessionFiles &BeginFileCall() override;
    // ---- User tables (DB_Table_Operation3) ------------------------------------------------------
    //
    // Tables the archive client's users design. Texts are plain. A design (XMLStream) is a
    // designer's data packet and the rows to load (pFileData) a data packet of the rows
    // (docs/data-packets.md); column schemas handed out are data packets of TColumnSchemaRow.
    // Every change runs in one transaction, on the server engine as the server's own login: a
    // failure leaves the database as it was (and removes the files the change wrote), keeps the
    // message as the session error text and gives False or 0. Nothing of the session (its
    // engine, its flags) changes. Table names compare without regard to letter case. The "Doc"
    // members also carry the table's archive class and write their failures to the daily log.

    // Creates the table of the design and registers it in Table_List with the design.
    bool CreateTableSchema(const QString &TableName, const QByteArray &XMLStream, const TRpcCallback &pCallBack,
                           int UserID);
    // Drops the columns of DeletedField ("|"-separated; those the table lacks are passed over),
    // renames those of FieldNameChange ("old.new" pieces, "|"-separated), changes the table to
    // the design and records the design.
    bool UpdateTableSchema(const QString &TableName, const QByteArray &XMLStream, const QString &DeletedField,
                           const QString &FieldNameChange, const TRpcCallback &pCallBack, int UserID);
    // Registers the table: its Table_id; 0 for an empty name. SchemaFileName, when given, is a
    // file of the server's "Temp" folder (a name this session was handed) whose bytes become the
    // recorded design.
    int AddNewTable(const QString &TableName, const QString &SchemaFileName, const QString &ListFields,
                    const QString &ParentField);
    // Records the design (cleared without SchemaFileName), the list columns and the parent field
    // of a registered table; nothing for a table Table_List lacks.
    void Update_TableList_Schema(const QString &TableName, const QString &SchemaFileName, const QString &ListFields,
                                 const QString &ParentField);
    // An unregistered table is made by TableStruct (";"-separated CREATE TABLE and CREATE INDEX
    // statements) and registered; the rows are loaded (progress: rows since the last report, at
    // every hundredth row).
    bool MigrateTableData(const QString &TableName, const QString &TableStruct, const QByteArray &pFileData,
                          const TRpcCallback &pCallBack, int UserID);
    // The table's column schema with its image, unique, list and parent-field markers, handed out
    // as a file (FIndex: its place in the session's file list). Raises on failure.
    QByteArray GetTableSchema(const QString &TableName, const TRpcCallback &pCallBack, int UserID, int &FIndex);
    // The table's column schema, without markers, saved in a new file of the server's "Temp"
    // folder: the file's name. Raises on failure.
    QString GetLocalTableSchema(const QString &TableName);
    // Turns the bytes columns of the registered table into stored files of the storage root
    // (see UpgradeUserTableImages); the "Employee" table is left alone.
    bool UpgradeImageToArchive(const QString &pTableName, const TRpcCallback &pCallBack);
    // Numbers the rows without an AutoNo from the next number; the callback gets "Reset:<rows>"
    // and then "Update:1" per row.
    bool FixAutoEmpty(const QString &TableName, const TRpcCallback &pCallBack, int UserID);

    bool DocCreateTableSchema(const QString &TableName, int Class_ID, const QByteArray &XMLStream,
                              const TRpcCallback &pCallBack, int UserID);
    bool DocUpdateTableSchema(const QString &TableName, int Class_ID, const QByteArray &XMLStream,
                              const QString &DeletedField, const QString &FieldNameChange,
                              const TRpcCallback &pCallBack, int UserID);
    int DocAddNewTable(const QString &TableName, int Class_ID, const QString &SchemaFileName, const QString &ListFields,
                       const QString &ParentField);
    void DocUpdate_TableList_Schema(const QString &TableName, const QString &SchemaFileName, const QString &ListFields,
                                    const QString &ParentField, int Class_ID);
    bool DocMigrateTableData(const QString &TableName, int Class_ID, const QString &TableStruct,
                             const QByteArray &pFileData, const TRpcCallback &pCallBack, int UserID);
    // Also gives the table's class in Class_ID; an empty stream on failure.
    QByteArray DocGetTableSchema(const QString &TableName, int &Class_ID, int UserID, int &FIndex);
    // An empty text on failure.
    QString DocGetLocalTableSchema(const QString &TableName, int Class_ID);
    bool DocUpgradeImageToArchive(const QString &pTableName, int Class_ID, const TRpcCallback &pCallBack);

    // ---- Archive: conventions, folders, documents and versions (Doc_Archive, Doc_Folders,
    // Doc_Documents) ----
    //
    // The archive's members forward to the calls of server/archive, which run on this session
    // (TArchiveSession) and start with BeginArchiveCall (Doc_Archive).

    // Starts a published method: clears the session error text and follows the session's database.
    void BeginCall() override;
    // Replaces the session error text.
    void SetErrorMessage(const QString &text) override;
    // The files handed out to the client, by FIndex (FreeFileList releases one).
    QList<TFileList> &FileList() override;

    // Folders (Doc_Folders). Plain texts. Every member first clears the session error text; a
    // failure gives False, 0 or "" with the message as the session error text, or, for the
    // members marked "log only", written to the daily log (the session error text stays empty).
    //
    // The code of a new child of the folder (the rule in Doc_Folders.h); a failure reaches the
    // client as an error.
    QString GetNextFolderCode(int parent_Id);
    // The same; log only.
    QString DocGetNextFolderCode(int parent_Id);
    // Makes the folder's directory (a new braced GUID under the storage root) and its row (code
    // as above, Doc_count 0, unlocked, owned by the user): the new Folder_id.
    int DocFolderAdd(int pParent_id, const QString &pFolderName, const QString &strUserList, int pUser_ID);
    bool DocFolderEdit(int pFolder_id, const QString &pFolderName, const QString &strUserList, int pUser_ID);
    // Removes the folder's row and its (empty) directory; refused with "Folder has child
    // documents" or "Folder has child folders". A blank Map leaves the storage root alone; a
    // directory that cannot be removed keeps the row.
    bool DocFolderDelete(int pFolder_id, int pUser_ID);
    // Marks the folder locked by the user (whoever held it); unlocking gives it back to its owner.
    bool DocFolderLock(int pFolder_id, int pUser_ID);
    bool DocFolderUnlock(int pFolder_id, int pUser_ID);
    // Gives the folder the new parent and new codes to the children of both parents and below,
    // in one transaction; refused into the folder itself or one of its sub-folders.
    bool DocFolderMove(int pFolder_id, int pNewParent_id, int pOldParent, int pUser_ID);
    // The folder and every folder below it, ids joined by ","; log only.
    QString DocFolderChildren(int pFolder_id);
    // The sizes of the current versions of the folder's own documents (FormatFileSize); log only.
    QString DocFolderTotalDocSize(int pFolder_id, int pUser_ID);
    // Always "".
    QString DocFolderAllTotalDocSize(int pFolder_id, int pUser_ID);
    // The captions from the top folder down, joined by the delimiter; log only.
    QString DocFolderFullPath(int pFolder_id, const QString &pDelimiter);
    QString FolderFullPath(int pFolder_id, const QString &pDelimiter);

    // Documents and versions (Doc_Documents). Plain texts; treatment numbers are amounts;
    // pFileData is the uploaded file, pCallBack its write progress (as the file store's); a
    // stream handed out is the file's bytes, its place in the file list in FIndex. A failure
    // gives False, 0 or no stream with the message as the session error text.
    //
    // True when some version has the checksum: pDoc_id its document (the first), pPath the full
    // path of the document's folder with "\" between captions; else pDoc_id 0 and pPath "".
    // FileName comes back as sent. Log only.
    bool DocDocExists(int pDoc_CRC, QString &FileName, int &pDoc_id, QString &pPath, int PuserID);
    // Stores the file in the folder's directory and adds the document with version 0: the new
    // Doc_id. Names over 256 characters and folders that do not exist are refused.
    int DocDocAddNew(const QString &pDocName, const QString &pDocPath, Money treatment_ID, int pFolder_id, int pDocSize,
                     int pDocCRC, int pUser_ID, const QByteArray &pFileData, const TRpcCallback &pCallBack);
    // Stores the file in the folder's directory as the document's next version, made current and
    // checked in. Refused when any version of the document has the checksum, and while another
    // user has the document checked out.
    bool DocDocCheckIn(Money treatment_ID, int pFolder_id, int pDoc_id, int pDocCRC, int pDocSize, int pUser_ID,
                       const QByteArray &pFileData, const QString &pRemark, const TRpcCallback &pCallBack);
    // Checks the document in without a new version.
    bool DocDocUndoCheckout(int pFolder_id, int pDoc_id, int pUser_ID);
    // Hands out the current version and marks the document checked out by the user to CheckPath.
    TRpcStream DocDocCopyOut(int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath, int &FIndex);
    // Hands out the current version; the document stays as it is.
    TRpcStream DocDocCopyOutForPreview(int pFolder_id, int pDoc_id, int pUser_ID, const QString &CheckPath,
                                       int &FIndex);
    // The number of rows of the table (a plain identifier) that meet the criteria (the client's
    // condition, which cannot reach the server's own tables); 0 with the message on failure.
    int DocNameExistCount(const QString &TableName, const QString &CRI);

    // ---- Archive: moves, locks and deletion (Doc_Moves) -----------------------------------------
    //
    // Plain parameters; treatment numbers are Money. False with the session error text on any
    // failure (see server/Doc_Moves.h for what each changes and refuses).

    bool DocDocMove(int pDoc_id, int POldFolder_ID, int PNewFolder_Id, int pUser_ID);
    bool DocDocLock(int pFolder_id, int pDoc_id, int pUser_ID);
    bool DocDocUnLock(int pFolder_id, int pDoc_id, int pUser_ID);
    bool DocDocDelete(int pDoc_id, int pFolder_id, int pUser_ID);
    bool DocTreatmentLock(Money pTreatment_id, int pUser_ID);
    bool DocTreatmentUnLock(Money pTreatment_id, int pUser_ID);
    bool DocTreatmentMove(Money pTreatmentID, int POldFolder_ID, int PNewFolder_Id, int pUser_ID);
    bool DocTreatmentDelete(Money pTreatmentID, int pUser_ID);

    // ---- Archive: relationships, settings and assignment completion (Doc_Relations, Doc_Settings)
    //
    // Plain parameters except RelName and Remark (URL then letter pairs); treatment numbers are
    // Money; the folder and user parameters of the relationship methods are not used. The
    // relationship methods answer false with the session error text on failure, except
    // DocISDocRelated, whose failure (false) goes to the daily log like the settings methods'.

    bool DocAddDocRelationShip(int MainDoc_ID, int Related_Doc_ID, int pFolder_id, int pUser_ID);
    bool DocDeleteRelatedDoc(int MainDoc_ID, int Related_Doc_ID, int pFolder_id, int pUser_ID);
    bool DocISDocRelated(int MainDoc_ID, int Related_Doc_ID, int pUser_ID);
    bool DocAddTreatmentRelationShip(Money Maintreatment_ID, Money Related_Treatment_ID, int pFolder_id, int pUser_ID,
                                     int Rel_ID, const QString &RelName, const QString &Remark);
    bool DocDeleteRelatedTreatment(Money MainTreat_ID, Money Related_Treat_ID, int pFolder_id, int pUser_ID);
    // The Settings row's value (GetSetting: a missing row is made with the default); empty on failure.
    QString DocReadGeneralSetting(int Set_Id, const QString &Set_DefaultValue);
    // SetSetting with the name in upper case; a storage root (row 2) that is no existing folder
    // by its full path is refused.
    void DocSaveGeneralSetting(int Set_Id, const QString &Set_Name, const QString &Set_DefaultValue);
    // Reloads the process-wide setup record from the session's database.
    void DocReadSetupOptions(int User_Id, int Dept_ID);
    bool DocMarkAssignedTaskComplted(int pDoc_id, int PuserID);
    // Does nothing.
    void DocUpdateLogUser(int pUser_ID, int op_Security, int op_Table, const QString &pRemarks, qint16 PTable_ID,
                          double PAutoNo);

    // ---- Archive: classes, keywords and properties (Doc_Classes, Doc_Keywords, Doc_Properties) ----
    //
    // Plain parameters; treatment, department and employee numbers are Money. A value text is
    // "fieldNo;value|fieldNo;value" (Doc_Classes.h), a keyword text words separated by blanks
    // (Doc_Keywords.h). A failure gives False (or "") with the message as the session error text,
    // or, for the members marked "log only", written to the daily log.

    // Replace the values of the document, folder and treatment (of the department and employee)
    // by those of the text, in one transaction; a text that does not read changes nothing.
    bool DocUpdateClassFieldsData(int pFolder_id, int pDoc_id, Money pTreatment_id, const QString &sFieldData,
                                  int pUser_ID);
    bool DocUpdateEmpDeptClassFieldsData(Money Pdept_ID, Money PEmp_ID, const QString &sFieldData, int pUser_ID);
    // The values kept under the five numbers, as a value text ("" for none).
    bool DocGetClassFieldsData(Money pDoc_id, Money pFolder_id, Money pTreatment_id, Money Pdept_ID, Money PEmp_ID,
                               QString &sFieldData);
    // The next value of the field among the class's documents; CanModifyField: no document of
    // the class holds a value of it yet. Log only.
    QString DocGetNextClassField_ID(int pClass_ID, int pField_Id, bool &CanModifyField);
    // True when nothing refers to it (Doc_Classes.h). Log only.
    bool DocCanDeleteClass(int pClass_ID);
    bool DocCanDeleteClassField(int pClass_ID, int pField_Id);
    bool DocCanDeleteCustomField(int pField_Id);
    bool DocCanDeleteVlaueLists(int pList_id);
    // Test and delete in one transaction (refused while something refers to it), then requery
    // the providers that show them ("Doc_Classes" and "Class_Fields", "Custom_Fields", "Value_Lists").
    bool DocDeleteClass(int pClass_ID, int pUser_ID);
    bool DocDeleteCustomField(int pField_Id, int pUser_ID);
    bool DocDeleteVlaueLists(int pList_id, int pUser_ID);
    // The value list's items, "key.text|key.text".
    bool DocGetList(int pList_id, QString &List);
    // Give the provider "DocList1" the columns of the class fields (numbers separated by "|"), the
    // pivot of their values and the where text (Doc_Classes.h); FieldsNames "[Name]|[Name]". The
    // Encr variant takes the where text URL-encoded then letter-pair encoded, "*" read as "%".
    bool DocAddCalssFieldsToDocListView(const QString &FieldList_ids, const QString &SQLWhere, QString &FieldsNames);
    bool DocAddCalssFieldsEncrToDocListView(const QString &FieldList_ids, const QString &EncrSQLWhere,
                                            QString &FieldsNames);

    // The keywords of the document, of the treatment (its documents' included), joined by blanks.
    bool DocGetDocKeywords(int pDoc_id, QString &pKeywords, int pUser_ID);
    bool DocGetTreatmentKeywords(Money pTreatmentID, QString &pKeywords, int pUser_ID);
    // Bring the stored keywords in line with the text (the rule in Doc_Keywords.h), in one
    // transaction; the treatment's update also updates each of its documents.
    bool DocUpdateDocKeywords(Money pTreatment_id, int pFolder_id, int pDoc_id, const QString &pKeywords, int pUser_ID);
    bool DocUpdateTreatMentKeywords(Money pTreatment_id, const QString &pKeywords, int pUser_ID);

    // Properties (Doc_Properties.h). The readers clear their out texts first; an out number keeps
    // its value until the reader sets it. The folder's class, name and folder values (remark and
    // keywords stay empty).
    bool DocGetFolderProp(int pFolder_id, int pUser_ID, QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName,
                          QString &KeyWords, QString &ClassData);
    // The folder's (pDoc_id 0) or the document's properties.
    bool DocGetFolderDocProp(int pFolder_id, int pDoc_id, int pUser_ID, int &pDocFolder_ID, QString &PDoc_Remark,
                             int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id, QString &pFolderClass_Name,
                             QString &KeyWords, QString &ClassData, QString &FolderClassData);
    bool DocGetFolderTreatmentProp(Money pTreatment_id, int pUser_ID, int &pDocFolder_ID, QString &PDoc_Remark,
                                   int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id,
                                   QString &pFolderClass_Name, QString &KeyWords, QString &ClassData,
                                   QString &FolderClassData);
    // The class of the document's or the folder's current assignment.
    bool DocGetFolderDocAssignmentProp(int pFolder_id, int pDoc_id, int pUser_ID, int &pDocFolder_ID,
                                       QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName,
                                       int &pFolder_Class_Id, QString &pFolderClass_Name, QString &ClassData,
                                       QString &FolderClassData, int &FCurrent_Assignment_Id,
                                       int &DCurrent_Assignment_Id);
    // Save the document's (pDoc_id 0: the folder's, with the inheritance), the treatment's
    // properties in one transaction: False, with nothing changed, when any step fails.
    bool DocUpdateFolderDocProp(int pDoc_id, int pDocFolder_ID, Money pTreatment_id, const QString &PDoc_Remark,
                                const QString &KeyWords, const QString &ClassData, int pDoc_Class_Id, int pUser_ID);
    bool DocUpdateFolderTreatmentProp(Money pTreatmentID, const QString &PDoc_Remark, const QString &KeyWords,
                                      const QString &ClassData, int pDoc_Class_Id, int pUser_ID);

    // ---- For the class's other data methods (not published) -------------------------------------

    // The first value of "Select <expression> From <table>[ Where (<criteria>)]"; the integer 0
    // for no row, null, a closed connection or a failure (the message is then the session error
    // text and goes to the daily log).
    QVariant DLookup_1(const QString &table, const QString &expression, const QString &criteria);
    int DCount_1(const QString &table, const QString &criteria) override;
    // The statements, all or nothing (inside a transaction already open, as part of it). False
    // without a message when the connection is closed.
    bool Exec_1(const QString &statements);
    // Comments removed, the statements run in one transaction; False, with the message and the
    // failing statement in the session error text and the daily log, after rolling back.
    bool RunSqlScriptInTransaction(Tx11AdoConnection &connection, const QString &script);

    Tx11AdoConnection &Connection() override;
    Tx11ProviderList &Providers() override;
    // The decoded name last given to setDbName.
    const QString &DbName() const;
    // The session's database is a database file.
    bool IsAccess() const;
    // The Boolean true value written into statements: 1 once a database is open, 0 before.
    int TrueValue() const override;

    // The session's providers, as the wire serves them: packets sent carry no password hash.
    IDataProvider *dataProvider() override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Publishes "TMethodAdmin" with every method above by its wire name and parameter order.
void RegisterMethodAdmin(TRpcDispatcher &dispatcher);

// The server's version text ("1.0.13").
QString ServerVersionText();

// The year of a date integer; 0 for a value that is not a date.
int YearOfIntDate(int dateInt);
