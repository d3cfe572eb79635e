/*
 * Implements the remote calls that design and migrate user tables and those that move files
 * between a client and the server's file store. A call opens with d->beginCall(), directly or
 * through the method it forwards to. The table methods then do their database work inside
 * RunAsTableOwner, most of them within d->attempt, which yields the success flag; a design arrives
 * either as bytes or as the name of a file in the temporary folder. The file methods first have
 * the table use or the folder name accepted and then hand over to d->files, the session's file
 * object, which also holds the fileList entries that FreeFileList empties. The last function
 * publishes the methods by name with the access level each one needs.
 */
#include "server/Method_Admin.h"
#include "server/Method_Admin_p.h"

#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcSession.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/base/Server_Schema.h"
#include "server/files/DB_Table_Operation3.h"
#include "server/files/File_Store.h"
#include "server/security/Server_Session.h"
#include "server/security/User_Accounts.h"
#include "server/storage/Session_Connection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QSqlRecord>

#include <climits>
#include <optional>

using method_admin::LogLine;

// ---------------------------------------------------------------------------------------------
// TMethodAdmin: user tables
// ---------------------------------------------------------------------------------------------

namespace {

// ---- What the user-table methods take from the file store ----
//
// A design arrives whole in memory; its progress is reported as the file store reports a copy to
// a file (nothing for the first block of 16384 bytes, then the size of each further block, ending
// with 0).
QByteArray ReceiveUpload(const QByteArray &stream, const TRpcCallback &callback)
{
    // For 40000 bytes the loop runs at 16384 and at 32768, reporting 16384 and then the remaining
    // 7232, and the closing call reports 0. An upload of exactly 16384 bytes or less skips the
    // loop and reports only the 0.
    const qsizetype block = 16384;
    // An empty upload is returned without any notification, not even the closing 0.
    if (stream.isEmpty())
        return stream;
    for (qsizetype at = block; at < stream.size(); at += block)
        callback.notify(qint64(qMin(block, stream.size() - at)));
    callback.notify(0);
    return stream;
}

// The file store's storage root (with its "Files" fallback), or an exception (ClientStorageRoot).
QString StorageRoot(Tx11AdoConnection &connection)
{
    // The result ends with a slash whether or not the configured root has one, so callers can
    // append a relative path directly.
    const QString root = ClientStorageRoot(connection, QStringLiteral("Files:"));
    return root.endsWith(u'/') ? root : root + u'/';
}

// ---- Files of the "Temp" folder ----

// The bytes of a design file named from outside: only a file this server made in its "Temp"
// folder (32 hexadecimal digits and ".xml"), by its bare name or its full path there. Empty for
// an empty name.
QByteArray TempDesignFile(const QString &name)
{
    // A blank name counts as "no design given" and yields empty bytes; the callers pass these on
    // to RecordUserTableSchema. Any other unusable name ends in an exception.
    if (name.trimmed().isEmpty())
        return QByteArray();
    // Matching ignores case, so both the hexadecimal digits and the extension may be in lower or
    // upper case. The anchors make the pattern cover the whole name, so extra characters before
    // the digits or after the extension are refused.
    static const QRegularExpression made(QStringLiteral("^[0-9A-F]{32}\\.xml$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // A name without a slash is taken as a bare name in the temporary folder. With a slash, its
    // folder must be the temporary folder itself; canonical paths are compared so that links and
    // ".." parts are resolved before the two are matched.
    const QFileInfo info(name);
    const bool inTemp = !name.contains(u'/')
        || QFileInfo(info.absolutePath()).canonicalFilePath() == QFileInfo(TempFolder()).canonicalFilePath();
    if (!inTemp || !made.match(info.fileName()).hasMatch())
        throw Exception(SvrText(TSvrText::NotADesignFile, name));
    // The path is rebuilt from the temporary folder and the checked file name instead of opening
    // the name as given, because a bare name would otherwise be looked up in the process's working
    // directory.
    QFile file(TempFolder() + u'/' + info.fileName());
    if (!file.open(QIODevice::ReadOnly))
        RaiseFileFailure(TSvrText::FileNotReadSeeLog,
                         QStringLiteral("Cannot read %1: %2").arg(name, file.errorString()));
    return file.readAll();
}

// Adapts the callback to the row counter that the migration and image upgrade routines expect. The
// returned function holds only a reference to the callback, so it must not outlive the call that
// received it; the callers here pass it straight on as an argument.
std::function<void(int)> RowProgress(const TRpcCallback &callback)
{
    return [&callback](int rows) { callback.notify(rows); };
}

} // namespace

// Creates a user table from a design sent as bytes. It passes no class, where DocCreateTableSchema
// passes its Class_ID to the same CreateUserTable.
bool TMethodAdmin::CreateTableSchema(const QString &TableName, const QByteArray &XMLStream,
                                     const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(std::nullopt, [&] {
        // The upload progress is finished, including its closing 0, before any table work starts,
        // so that 0 means the design has been received and not that the table exists.
        const QByteArray design = ReceiveUpload(XMLStream, pCallBack);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) { CreateUserTable(db, TableName, design, std::nullopt); });
        // Reached only when RunAsTableOwner returned normally; an exception inside it skips the
        // requery.
        d->db().RequeryAll();
    });
}

// Works like CreateTableSchema but changes an existing design. DeletedField and FieldNameChange go
// to UpdateUserTable unread, so their format is settled there and not here.
bool TMethodAdmin::UpdateTableSchema(const QString &TableName, const QByteArray &XMLStream, const QString &DeletedField,
                                     const QString &FieldNameChange, const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(std::nullopt, [&] {
        const QByteArray design = ReceiveUpload(XMLStream, pCallBack);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            UpdateUserTable(db, TableName, design, DeletedField, FieldNameChange, std::nullopt);
        });
        // The requery goes through d->db(), while the change itself went through the owner
        // connection opened on d->sql(). It has to come after the change to pick up the new state.
        d->db().RequeryAll();
    });
}

// Enters an already made table in the table list and records its design, returning the id that
// RegisterUserTable gives. Making the table itself is the task of CreateTableSchema.
int TMethodAdmin::AddNewTable(const QString &TableName, const QString &SchemaFileName, const QString &ListFields,
                              const QString &ParentField)
{
    d->beginCall();
    // Stays 0 unless RegisterUserTable assigns it, so 0 tells the caller that no registration took
    // place.
    int id = 0;
    d->attempt(QStringLiteral("AddNewTable:"), [&] {
        // The design file is read before the owner connection is used, so a refused or unreadable
        // file stops the call while the database is still untouched.
        const QByteArray design = TempDesignFile(SchemaFileName);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            // The return value is not used, so a refusal can only arrive as an exception; that
            // exception keeps the two steps below from running. Registration comes before the
            // schema is recorded.
            RequireMadeUserTable(db, TableName);
            id = RegisterUserTable(db, TableName, std::nullopt);
            RecordUserTableSchema(db, TableName, design, ListFields, ParentField, std::nullopt);
        });
        d->db().RequeryAll();
    });
    return id;
}

// Records a new design for a table without registering it, which is the difference from
// AddNewTable. The outcome of d->attempt is not returned, because the method has no result to
// carry it.
void TMethodAdmin::Update_TableList_Schema(const QString &TableName, const QString &SchemaFileName,
                                           const QString &ListFields, const QString &ParentField)
{
    d->beginCall();
    d->attempt(QStringLiteral("Update_Schema:"), [&] {
        // As in AddNewTable, a blank file name gives an empty design and a name that is not one of
        // the server's own design files throws before the database is reached.
        const QByteArray design = TempDesignFile(SchemaFileName);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            RequireMadeUserTable(db, TableName);
            RecordUserTableSchema(db, TableName, design, ListFields, ParentField, std::nullopt);
        });
    });
}

// Loads row data into a user table. Unlike the design uploads, pFileData does not pass through
// ReceiveUpload, so the numbers sent to the callback are row counts and not block sizes.
bool TMethodAdmin::MigrateTableData(const QString &TableName, const QString &TableStruct, const QByteArray &pFileData,
                                    const TRpcCallback &pCallBack, int UserID)
{
    d->beginCall();
    return d->attempt(QStringLiteral("MigrateTableData:"), [&] {
        // The storage root is resolved first, so that a missing one raises its exception before
        // any row is migrated.
        const QString root = StorageRoot(d->db());
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            MigrateUserTable(db, TableName, TableStruct, pFileData, UserID, RowProgress(pCallBack), root, std::nullopt);
        });
        d->db().RequeryAll();
    });
}

// Reads the table's schema, writes it out as XML and returns that file's bytes through
// HandOutArchiveFile, which also receives FIndex by reference. There is no d->attempt here, so an
// exception travels on to the caller; DocGetTableSchema runs the same steps inside one.
QByteArray TMethodAdmin::GetTableSchema(const QString &TableName, const TRpcCallback &pCallBack, int UserID,
                                        int &FIndex)
{
    Q_UNUSED(pCallBack)
    d->beginCall();
    TTable_Operation operation;
    RunAsTableOwner(d->sql(), [&](TDbConnection &db) { operation.Schema = UserTableSchema(db, TableName); });
    // The schema must be filled in before this call, and SchemaFileName is read only after it. The
    // file is written outside RunAsTableOwner, when the database work is already over.
    operation.SaveSchemaXml();
    return HandOutArchiveFile(*this, operation.SchemaFileName, 0, UserID, FIndex);
}

// Returns the name of the schema file on the server instead of its content. It reads through
// ReadTableSchema after an explicit RequireMadeUserTable check, where GetTableSchema relies on
// UserTableSchema alone.
QString TMethodAdmin::GetLocalTableSchema(const QString &TableName)
{
    d->beginCall();
    TTable_Operation operation;
    RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
        RequireMadeUserTable(db, TableName);
        operation.Schema = ReadTableSchema(db, TableName);
    });
    operation.SaveSchemaXml();
    return operation.SchemaFileName;
}

// Has UpgradeUserTableImages work on one table's images with the storage root as target, reporting
// progress as row counts. As in MigrateTableData, the root is resolved before the table is
// touched.
bool TMethodAdmin::UpgradeImageToArchive(const QString &pTableName, const TRpcCallback &pCallBack)
{
    d->beginCall();
    return d->attempt(QStringLiteral("GetLocalTableSchema:"), [&] {
        const QString root = StorageRoot(d->db());
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            UpgradeUserTableImages(db, pTableName, root, RowProgress(pCallBack), std::nullopt);
        });
        d->db().RequeryAll();
    });
}

// Passes the table to NumberRowsWithoutAutoNo. Progress reaches the client as text here, not as
// numbers, so a client has to read this callback differently from the ones in the migration
// methods.
bool TMethodAdmin::FixAutoEmpty(const QString &TableName, const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(QStringLiteral("Fix :"), [&] {
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            NumberRowsWithoutAutoNo(db, TableName, [&](const QString &text) { pCallBack.notify(text); });
        });
    });
}

// First of the Doc variants, which repeat the methods above for tables that belong to a class.
// Where the plain methods pass std::nullopt, those that create, change, register, record, migrate
// or upgrade pass Class_ID.
bool TMethodAdmin::DocCreateTableSchema(const QString &TableName, int Class_ID, const QByteArray &XMLStream,
                                        const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(QString(), [&] {
        const QByteArray design = ReceiveUpload(XMLStream, pCallBack);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) { CreateUserTable(db, TableName, design, Class_ID); });
    });
}

// Same sequence as UpdateTableSchema, with Class_ID handed to UpdateUserTable as the last
// argument.
bool TMethodAdmin::DocUpdateTableSchema(const QString &TableName, int Class_ID, const QByteArray &XMLStream,
                                        const QString &DeletedField, const QString &FieldNameChange,
                                        const TRpcCallback &pCallBack, int UserID)
{
    Q_UNUSED(UserID)
    d->beginCall();
    return d->attempt(QString(), [&] {
        const QByteArray design = ReceiveUpload(XMLStream, pCallBack);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            UpdateUserTable(db, TableName, design, DeletedField, FieldNameChange, Class_ID);
        });
    });
}

// Class_ID goes both to the registration and to the recorded schema; the two must receive the same
// value, or the list entry and the design would name different classes.
int TMethodAdmin::DocAddNewTable(const QString &TableName, int Class_ID, const QString &SchemaFileName,
                                 const QString &ListFields, const QString &ParentField)
{
    d->beginCall();
    int id = 0;
    d->attempt(QString(), [&] {
        const QByteArray design = TempDesignFile(SchemaFileName);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            RequireMadeUserTable(db, TableName);
            id = RegisterUserTable(db, TableName, Class_ID);
            RecordUserTableSchema(db, TableName, design, ListFields, ParentField, Class_ID);
        });
    });
    return id;
}

// The class counterpart of Update_TableList_Schema: it records the design without registering the
// table and returns nothing about the outcome.
void TMethodAdmin::DocUpdate_TableList_Schema(const QString &TableName, const QString &SchemaFileName,
                                              const QString &ListFields, const QString &ParentField, int Class_ID)
{
    d->beginCall();
    d->attempt(QString(), [&] {
        const QByteArray design = TempDesignFile(SchemaFileName);
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            RequireMadeUserTable(db, TableName);
            RecordUserTableSchema(db, TableName, design, ListFields, ParentField, Class_ID);
        });
    });
}

// UserID is passed on to MigrateUserTable, unlike in the create and update methods, which ignore
// it.
bool TMethodAdmin::DocMigrateTableData(const QString &TableName, int Class_ID, const QString &TableStruct,
                                       const QByteArray &pFileData, const TRpcCallback &pCallBack, int UserID)
{
    d->beginCall();
    return d->attempt(QString(), [&] {
        const QString root = StorageRoot(d->db());
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            MigrateUserTable(db, TableName, TableStruct, pFileData, UserID, RowProgress(pCallBack), root, Class_ID);
        });
    });
}

// Class_ID is an output here: the incoming value is not read, and the class found in Table_List
// replaces it. The caller gets the schema bytes as the result and the class through the reference.
QByteArray TMethodAdmin::DocGetTableSchema(const QString &TableName, int &Class_ID, int UserID, int &FIndex)
{
    d->beginCall();
    // Declared outside the block so that it remains empty if the block stops before the file is
    // handed out.
    QByteArray stream;
    d->attempt(QString(), [&] {
        TTable_Operation operation;
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            operation.Schema = UserTableSchema(db, TableName);
            // Both sides are lowered, so "Orders" finds a row stored as "ORDERS". The name is
            // bound as a parameter and not pasted into the statement. toInt() turns a value that
            // holds no number into 0.
            Class_ID = db.scalar(QStringLiteral("SELECT Class_ID FROM Table_List WHERE lower(Table_Name) = lower(?)"),
                                 {TableName})
                           .toInt();
        });
        operation.SaveSchemaXml();
        stream = HandOutArchiveFile(*this, operation.SchemaFileName, 0, UserID, FIndex);
    });
    return stream;
}

// Class_ID is accepted but plays no part; the table is found by its name alone. An empty result
// means that the block did not reach the point where the file name is set.
QString TMethodAdmin::DocGetLocalTableSchema(const QString &TableName, int Class_ID)
{
    Q_UNUSED(Class_ID)
    d->beginCall();
    QString file;
    d->attempt(QString(), [&] {
        TTable_Operation operation;
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            RequireMadeUserTable(db, TableName);
            operation.Schema = ReadTableSchema(db, TableName);
        });
        operation.SaveSchemaXml();
        file = operation.SchemaFileName;
    });
    return file;
}

// Same work as UpgradeImageToArchive, with Class_ID handed to UpgradeUserTableImages.
bool TMethodAdmin::DocUpgradeImageToArchive(const QString &pTableName, int Class_ID, const TRpcCallback &pCallBack)
{
    d->beginCall();
    return d->attempt(QString(), [&] {
        const QString root = StorageRoot(d->db());
        RunAsTableOwner(d->sql(), [&](TDbConnection &db) {
            UpgradeUserTableImages(db, pTableName, root, RowProgress(pCallBack), Class_ID);
        });
    });
}

// ---------------------------------------------------------------------------------------------
// File store
// ---------------------------------------------------------------------------------------------

QString TMethodAdmin::DocCheckIn(int, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                                 const QString &FilePrefix, const QByteArray &pFileData, const TRpcCallback &pCallBack,
                                 const QString &ProvName)
{
    d->beginCall();
    // The check is made for Update access, because a check-in writes to the row that the criteria
    // select. What comes back is the accepted form of the criteria, and that form is what the
    // store uses; the client's own FCRI travels along only as the last argument.
    const std::optional<QString> criteria = d->acceptFileTableUse(QStringLiteral("DocCheckIn:"), pTableName, pFieldName,
                                                                  FCRI, TSqlAccessKind::Update);
    // No criteria means the use was refused; the client sees an empty string and nothing is
    // stored.
    if (!criteria)
        return QString();
    return d->files.checkIn(pTableName, pFieldName, *criteria, FilePrefix, pFileData, pCallBack, ProvName, FCRI);
}

// DocCheckIn without a file prefix: an empty one is passed in its place. The access check and the
// refusal by empty string are the same.
QString TMethodAdmin::DocCheckIn_1(int, const QString &pTableName, const QString &pFieldName, const QString &FCRI,
                                   const QByteArray &pFileData, const TRpcCallback &pCallBack, const QString &ProvName)
{
    d->beginCall();
    const std::optional<QString> criteria = d->acceptFileTableUse(QStringLiteral("DocCheckIn:"), pTableName, pFieldName,
                                                                  FCRI, TSqlAccessKind::Update);
    if (!criteria)
        return QString();
    return d->files.checkIn(pTableName, pFieldName, *criteria, QString(), pFileData, pCallBack, ProvName, FCRI);
}

// Takes no field and no criteria, so it does not go through acceptFileTableUse; the table name and
// the data go directly to StoreAccessUpload.
QString TMethodAdmin::DocCheckIn_2(int, const QString &pTableName, const QByteArray &pFileData,
                                   const TRpcCallback &pCallBack)
{
    d->beginCall();
    return StoreAccessUpload(d->files, pTableName, pFileData, pCallBack);
}

// Fixes the folder to "Clock-Data" and leaves the rest to DocCheckIn_Fdir, including the
// beginCall.
QString TMethodAdmin::DocCheckIn_3(int pUser_ID, const QString &FileName, const QByteArray &pFileData,
                                   const TRpcCallback &pCallBack)
{
    return DocCheckIn_Fdir(pUser_ID, FileName, QStringLiteral("Clock-Data"), pFileData, pCallBack);
}

QString TMethodAdmin::DocCheckIn_Fdir(int, const QString &FileName, const QString &DirName, const QByteArray &pFileData,
                                      const TRpcCallback &pCallBack)
{
    d->beginCall();
    const QString label = QStringLiteral("DocCheckIn:");
    // namedFolder turns the client's folder name into a path and gives an empty string when it
    // does not accept the name. Testing this first matters, since FileInFolder would otherwise
    // build a path on an empty folder.
    const QString folder = d->files.namedFolder(label, DirName);
    if (folder.isEmpty())
        return QString();
    const QString path = FileInFolder(folder, FileName);
    // On success the client gets back the name it sent, not the path on the server; an empty
    // result from upload becomes an empty string.
    return d->files.upload(label, path, pFileData, pCallBack).isEmpty() ? QString() : FileName;
}

// Stores a file in the "Trans" folder. The stored file carries only the last part of the name:
// both "C:\data\a.txt" and "/data/a.txt" are stored as "a.txt".
QString TMethodAdmin::UpLoadFile(int, const QString &FileName, const QByteArray &pFileData,
                                 const TRpcCallback &pCallBack)
{
    d->beginCall();
    // The name without its folders, whichever separator the client's system uses.
    const QString bareName = FileName.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    const QString label = QStringLiteral("UpLoadFile:");
    const QString folder = d->files.namedFolder(label, QStringLiteral("Trans"));
    if (folder.isEmpty())
        return QString();
    const QString path = FileInFolder(folder, bareName);
    // The return value is the full name as the client sent it, folders included, so it can differ
    // from the name under which the file was stored.
    return d->files.upload(label, path, pFileData, pCallBack).isEmpty() ? QString() : FileName;
}

// Hands out the file that a table row refers to. After acceptance the table, field and criteria
// are taken from the accepted row and not from the parameters, so the copy works on exactly what
// was checked.
TRpcStream TMethodAdmin::DocCopyOutForPreview(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                              const QString &FCRI, const QString &CheckPath, int &FIndex)
{
    d->beginCall();
    const auto row = d->acceptRowCopyOut(pTableName, pFieldName, FCRI);
    // A refusal is answered with an empty stream, and FIndex is then left as the caller set it.
    if (!row)
        return QByteArray();
    return d->files.copyOutForRow(row->table, row->field, row->criteria, {}, row->shown, CheckPath, pUser_ID, FIndex);
}

// Forwards everything unchanged to DocCopyOutForPreview, which also does the beginCall; the two
// differ only in the name a client calls.
TRpcStream TMethodAdmin::DocCopyOutForPreview_1(int pUser_ID, const QString &pTableName, const QString &pFieldName,
                                                const QString &FCRI, const QString &CheckPath, int &FIndex)
{
    return DocCopyOutForPreview(pUser_ID, pTableName, pFieldName, FCRI, CheckPath, FIndex);
}

// Needs no table row: CheckPath itself names the stored file, and handOutStored decides what to do
// with it.
TRpcStream TMethodAdmin::DocCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
{
    d->beginCall();
    return d->files.handOutStored(QStringLiteral("DocCopyOutForPreview:"), CheckPath, pUser_ID, FIndex);
}

TRpcStream TMethodAdmin::ClokDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, int &FIndex)
{
    d->beginCall();
    const QString label = QStringLiteral("DocCopyOutForPreview:");
    const QString folder = d->files.namedFolder(label, QStringLiteral("Clock-Data"));
    // An empty CheckPath is refused as well, because FileInFolder would have no file name to add
    // to the folder.
    if (CheckPath.isEmpty() || folder.isEmpty())
        return QByteArray();
    // The built path is where the file is read from, while CheckPath goes along separately as the
    // name the client used.
    return d->files.handOut(label, FileInFolder(folder, CheckPath), CheckPath, pUser_ID, FIndex);
}

// The same steps as ClokDataCopyOutForPreview_2, except that the client chooses the folder;
// namedFolder has to accept it before a path is built.
TRpcStream TMethodAdmin::DirDataCopyOutForPreview_2(int pUser_ID, const QString &CheckPath, const QString &DirName,
                                                    int &FIndex)
{
    d->beginCall();
    const QString label = QStringLiteral("DirDataCopyOutForPreview_2:");
    const QString folder = d->files.namedFolder(label, DirName);
    if (CheckPath.isEmpty() || folder.isEmpty())
        return QByteArray();
    return d->files.handOut(label, FileInFolder(folder, CheckPath), CheckPath, pUser_ID, FIndex);
}

QString TMethodAdmin::GetClokDataFilesList(int)
{
    d->beginCall();
    // The first argument is ignored by the receiving method, so the 0 has no meaning.
    return GetFolderClokDataFilesList(0, QStringLiteral("Clock-Data"));
}

QString TMethodAdmin::GetFolderClokDataFilesList(int, const QString &DirName)
{
    d->beginCall();
    // Used purely as a gate: the resolved path is dropped, and ListFolderEntries is given the
    // folder name again.
    if (d->files.namedFolder(QStringLiteral("GetFolderClokDataFilesList:"), DirName).isEmpty())
        return QString();
    // An upload still being written (or left by a crash) is not a file of the folder yet.
    QStringList names = ListFolderEntries(DirName).split(u'|', Qt::SkipEmptyParts);
    // The list is split, filtered and joined again so that no stray separators remain:
    // "a.dat||b.dat" comes back as "a.dat|b.dat". A folder without finished files gives an empty
    // string, just as a refused folder does.
    names.removeIf([](const QString &name) { return IsPendingFileName(name); });
    return names.join(u'|');
}

// Deletes the rows that the criteria select. The field name, the data and the callback are unnamed
// and ignored; they only keep the parameter list that clients call with.
bool TMethodAdmin::DocDelete(int, const QString &pTableName, const QString &, const QString &FCRI, const QByteArray &,
                             const TRpcCallback &, const QString &ProvName)
{
    d->beginCall();
    // The table name, the criteria and the provider name arrive encoded here, unlike in the
    // check-in methods. Decoding must come before the access check, so that the check and the
    // deletion see the same text.
    const QString table = DecodeFreeText(pTableName);
    const std::optional<QString> criteria = d->acceptFileTableUse(QStringLiteral("DocDelete:"), table, QString(),
                                                                  DecodeFreeText(FCRI), TSqlAccessKind::Delete);
    if (!criteria)
        return false;
    // The result is a count, so 0 deleted rows still answers true; only a negative value means
    // failure.
    return d->files.deleteRows(table, *criteria, {}, DecodeFreeText(ProvName)) >= 0;
}

bool TMethodAdmin::FreeFileList(int Index)
{
    d->beginCall();
    // With three entries the valid indexes are 0 to 2; anything else sets errorMsg and returns
    // false without touching the list.
    if (Index < 0 || Index >= d->files.fileList.size()) {
        d->errorMsg = SvrText(TSvrText::FreeFileListNoFile, Index);
        return false;
    }
    // The entry is emptied in place and not removed from the list. Removing it would shift the
    // later entries, and indexes that clients already hold would point to the wrong file.
    d->files.fileList[Index].Stream.clear();
    d->files.fileList[Index].UserID = -1;
    return true;
}

// Lets other server code start a call and then work on this session's files. The returned
// reference is to the object itself and not a copy, so changes made through it are seen by the
// methods above. It is not among the published methods.
TSessionFiles &TMethodAdmin::BeginFileCall()
{
    d->beginCall();
    return d->files;
}

// ---------------------------------------------------------------------------------------------
// The published methods
// ---------------------------------------------------------------------------------------------

void method_admin::RegisterFilesMethods(TRpcClassBinder<TMethodAdmin> &methods)
{
    using namespace published;
    // The strings are the names clients call, so changing one breaks existing clients even if the
    // C++ method keeps its name. The file store methods ask only for a login, while the table
    // methods, which can change or reveal table designs, need the CanEditPerm flag. A new method
    // must be added to this chain with its level, or it cannot be called through this
    // registration.
    methods.registerMethod(QStringLiteral("DocCheckIn"), &TMethodAdmin::DocCheckIn, LoggedIn())
        .registerMethod(QStringLiteral("DocCheckIn_1"), &TMethodAdmin::DocCheckIn_1, LoggedIn())
        .registerMethod(QStringLiteral("DocCheckIn_2"), &TMethodAdmin::DocCheckIn_2, LoggedIn())
        .registerMethod(QStringLiteral("DocCheckIn_3"), &TMethodAdmin::DocCheckIn_3, LoggedIn())
        .registerMethod(QStringLiteral("DocCheckIn_Fdir"), &TMethodAdmin::DocCheckIn_Fdir, LoggedIn())
        .registerMethod(QStringLiteral("UpLoadFile"), &TMethodAdmin::UpLoadFile, LoggedIn())
        .registerMethod(QStringLiteral("DocCopyOutForPreview"), &TMethodAdmin::DocCopyOutForPreview, LoggedIn())
        .registerMethod(QStringLiteral("DocCopyOutForPreview_1"), &TMethodAdmin::DocCopyOutForPreview_1, LoggedIn())
        .registerMethod(QStringLiteral("DocCopyOutForPreview_2"), &TMethodAdmin::DocCopyOutForPreview_2, LoggedIn())
        .registerMethod(QStringLiteral("ClokDataCopyOutForPreview_2"), &TMethodAdmin::ClokDataCopyOutForPreview_2,
                        LoggedIn())
        .registerMethod(QStringLiteral("DirDataCopyOutForPreview_2"), &TMethodAdmin::DirDataCopyOutForPreview_2,
                        LoggedIn())
        .registerMethod(QStringLiteral("GetClokDataFilesList"), &TMethodAdmin::GetClokDataFilesList, LoggedIn())
        .registerMethod(QStringLiteral("GetFolderClokDataFilesList"), &TMethodAdmin::GetFolderClokDataFilesList,
                        LoggedIn())
        .registerMethod(QStringLiteral("DocDelete"), &TMethodAdmin::DocDelete, LoggedIn())
        .registerMethod(QStringLiteral("FreeFileList"), &TMethodAdmin::FreeFileList, LoggedIn())
        .registerMethod(QStringLiteral("CreateTableSchema"), &TMethodAdmin::CreateTableSchema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("UpdateTableSchema"), &TMethodAdmin::UpdateTableSchema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("AddNewTable"), &TMethodAdmin::AddNewTable, Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("Update_TableList_Schema"), &TMethodAdmin::Update_TableList_Schema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("MigrateTableData"), &TMethodAdmin::MigrateTableData,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("GetTableSchema"), &TMethodAdmin::GetTableSchema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("GetLocalTableSchema"), &TMethodAdmin::GetLocalTableSchema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("UpgradeImageToArchive"), &TMethodAdmin::UpgradeImageToArchive,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("FixAutoEmpty"), &TMethodAdmin::FixAutoEmpty,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocCreateTableSchema"), &TMethodAdmin::DocCreateTableSchema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocUpdateTableSchema"), &TMethodAdmin::DocUpdateTableSchema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocAddNewTable"), &TMethodAdmin::DocAddNewTable,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocUpdate_TableList_Schema"), &TMethodAdmin::DocUpdate_TableList_Schema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocMigrateTableData"), &TMethodAdmin::DocMigrateTableData,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocGetTableSchema"), &TMethodAdmin::DocGetTableSchema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocGetLocalTableSchema"), &TMethodAdmin::DocGetLocalTableSchema,
                        Needs(Flag(TUserFlag::CanEditPerm)))
        .registerMethod(QStringLiteral("DocUpgradeImageToArchive"), &TMethodAdmin::DocUpgradeImageToArchive,
                        Needs(Flag(TUserFlag::CanEditPerm)));
}
