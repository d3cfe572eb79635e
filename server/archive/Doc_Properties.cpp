/*
 * Reads and saves the class, remark, keywords and class-field values of folders, documents and
 * treatments, in two layers. The lower routines take a TDbConnection and run SQL straight away,
 * starting and committing no transaction themselves. The Doc... calls below wrap them: a reader
 * fills a TArchiveProps that is copied to the caller's reference parameters, while a save runs
 * inside a TArchiveChange. The kind of values meant is chosen by the first three members of the
 * key given to the Doc_Classes routines, document, folder and treatment, where 0 means the values
 * do not belong to one. File moves come before the row updates, because they depend on the folder
 * still stored in Doc_Store.
 */
#include "server/archive/Doc_Properties.h"

#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/archive/Doc_Archive.h"
#include "server/archive/Doc_Classes.h"
#include "server/archive/Doc_Keywords.h"
#include "server/archive/Doc_Moves.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/security/Server_Session.h"

#include <QSqlQuery>

namespace {

// The first value of the statement's first row; the integer 0 for no row or null.
QVariant Lookup(TDbConnection &db, const QString &sql, const QVariantList &values)
{
    // The fallback is the integer 0, so toInt gives 0 and toString gives "0". Callers therefore
    // cannot tell a missing row from a stored 0.
    QSqlQuery row = db.exec(sql, values);
    if (!row.next() || row.value(0).isNull())
        return QVariant(0);
    return row.value(0);
}

// The class's name; "0" when the class has no row.
QString ClassName(TDbConnection &db, int classId)
{
    // A row whose Class_Name is null gives "0" as well, since Lookup treats both cases alike.
    return Lookup(db, QStringLiteral("SELECT Class_Name FROM Classes WHERE Class_Id = ?"), {classId}).toString();
}

QString FolderValues(TDbConnection &db, int folderId)
{
    // Document 0 and treatment 0 in the key select the values of the folder itself rather than
    // those of a document in it.
    return ClassFieldValuesText(db, {0, folderId, Money(), Money(), Money()});
}

// The row of the document or treatment with its class's name, in the fields both readers share.
bool ReadStoreRow(TDbConnection &db, const QString &sql, const QVariant &key, TArchiveProps &props)
{
    // The columns are read by position, so both callers must select them in this order: folder,
    // remark, class, parent class, class name.
    QSqlQuery row = db.exec(sql, {key});
    if (!row.next())
        return false;
    props.docFolderId = row.value(0).toInt();
    // A null remark or class name leaves the text props already had, while the three ids are
    // overwritten and become 0 when null. The class name is null when the LEFT JOIN finds no class
    // row.
    if (!row.value(1).isNull())
        props.remark = row.value(1).toString();
    props.docClassId = row.value(2).toInt();
    props.folderClassId = row.value(3).toInt();
    if (!row.value(4).isNull())
        props.className = row.value(4).toString();
    return true;
}

// The class of the assignment (0 when it has no row).
int AssignmentClass(TDbConnection &db, int assignmentId)
{
    return Lookup(db, QStringLiteral("SELECT Class_ID FROM Doc_Assignent WHERE Assignment_Id = ?"), {assignmentId})
        .toInt();
}

// The folder's values of the fields its class lets documents inherit, in the order written.
QList<TClassFieldValue> InheritedValues(TDbConnection &db, int folderId, int classId)
{
    // Doc_id = 0 keeps the documents' own values out. The order matters when a field has several
    // rows: each value replaces the one before, so with (7, "A") followed by (7, "B") the
    // documents end up with "B".
    QSqlQuery rows = db.exec(
        QStringLiteral("SELECT v.Field_id, v.Field_data FROM ClassFields c INNER JOIN VellidorInfo v "
                       "ON c.Field_id = v.Field_id WHERE c.Class_id = ? AND v.Doc_id = 0 "
                       "AND v.Folder_ID = ? AND c.Allow_Inhirit <> 0 ORDER BY v.")
            + db.dialect().rowLocatorSql(),
        {classId, folderId});
    // The rows are copied to a list before they are used, because the caller then deletes from and
    // inserts into the same table.
    QList<TClassFieldValue> values;
    while (rows.next())
        values.append({rows.value(0).toInt(), rows.value(1).toString()});
    return values;
}

// Gives every document of the folder exactly one row of the field, in three steps whose order
// matters. The delete clears the field's old rows, the insert adds one empty row per document, and
// the update fills those rows with the value. With the delete left out, the update would fill the
// old rows too and leave duplicates.
void InheritValue(TDbConnection &db, int folderId, const TClassFieldValue &value)
{
    const QString documents = QStringLiteral("SELECT Doc_id FROM Doc_Store WHERE Folder_id = ?");
    db.exec(QStringLiteral("DELETE FROM VellidorInfo WHERE Field_id = ? AND Doc_id IN (") + documents + u')',
            {value.fieldId, folderId});
    // The parameter stands in a select list, where no column gives it a type, so the cast does.
    // The treatment comes from each document's own row, so documents of different treatments in
    // one folder keep theirs.
    db.exec(QStringLiteral("INSERT INTO VellidorInfo (Treatment_id, Folder_ID, Doc_id, Field_id, Field_data) "
                           "SELECT Treatment_id, 0, Doc_id, CAST(? AS INTEGER), '' FROM Doc_Store WHERE Folder_id = ?"),
            {value.fieldId, folderId});
    db.exec(QStringLiteral("UPDATE VellidorInfo SET Field_data = ? WHERE Field_id = ? AND Doc_id IN (") + documents
                + u')',
            {value.data, value.fieldId, folderId});
}

} // namespace

// Works on one joined row. The LEFT JOIN still returns the folder when its class has no row;
// className then stays as it was.
void ReadFolderClassProps(TDbConnection &db, int folderId, TArchiveProps &props)
{
    QSqlQuery row = db.exec(QStringLiteral("SELECT f.Class_ID, c.Class_Name FROM Folders f LEFT JOIN Classes c "
                                           "ON c.Class_Id = f.Class_ID WHERE f.Folder_id = ?"),
                            {folderId});
    // Without a folder row nothing is touched, so a class id the caller put into props comes back
    // unchanged.
    if (!row.next())
        return;
    props.docClassId = row.value(0).toInt();
    if (!row.value(1).isNull())
        props.className = row.value(1).toString();
    props.classData = FolderValues(db, folderId);
}

// Asks two questions that may concern different folders. Say document 5 lies in folder 3 and the
// call names folder 9: docFolderId becomes 3, the treatment lookup needs both ids to match and
// gives 0, classData is read with the key 5, 9, 0, and folderClassData holds the values of folder
// 3.
void ReadFolderDocProps(TDbConnection &db, int folderId, int docId, TArchiveProps &props)
{
    if (docId == 0) {
        props.docClassId = 0;
        props.docFolderId = folderId;
        // The class name is looked up even for class 0, so a folder without a class gives "0" here
        // unless a class row has that id. The document branch below looks up the name only for a
        // parent class of 1 or more.
        props.folderClassId =
            Lookup(db, QStringLiteral("SELECT Class_ID FROM Folders WHERE Folder_id = ?"), {folderId}).toInt();
        props.folderClassName = ClassName(db, props.folderClassId);
        props.classData = FolderValues(db, folderId);
        return;
    }
    const bool found = ReadStoreRow(db,
                                    QStringLiteral("SELECT s.Folder_id, s.Remarks, s.Class_ID, s.Parent_Class_ID, "
                                                   "c.Class_Name FROM Doc_Store s LEFT JOIN Classes c "
                                                   "ON c.Class_Id = s.Class_ID WHERE s.Doc_id = ?"),
                                    docId, props);
    // Must be settled before the folder values are read at the end, since they are taken from
    // docFolderId. Without a row the parent class was not read either, so no folder class name is
    // looked up.
    if (!found)
        props.docFolderId = folderId;
    else if (props.folderClassId >= 1)
        props.folderClassName = ClassName(db, props.folderClassId);
    props.keywords = DocumentKeywordsText(db, docId);
    const QVariant treatment = Lookup(
        db, QStringLiteral("SELECT Treatment_id FROM Doc_Store WHERE Doc_id = ? AND Folder_id = ?"), {docId, folderId});
    props.classData = ClassFieldValuesText(db, {docId, folderId, MoneyFromDbValue(treatment), Money(), Money()});
    props.folderClassData = FolderValues(db, props.docFolderId);
}

// Follows the document reader but takes everything from the treatment id. Without a row,
// docFolderId keeps the value the caller supplied, and folderClassData is read for that folder.
void ReadTreatmentProps(TDbConnection &db, Money treatmentId, TArchiveProps &props)
{
    const bool found = ReadStoreRow(db,
                                    QStringLiteral("SELECT t.Folder_id, t.Remarks, t.Class_id, t.Parent_Class_ID, "
                                                   "c.Class_Name FROM Doc_TreatmentStore t LEFT JOIN Classes c "
                                                   "ON c.Class_Id = t.Class_id WHERE t.Treatment_id = ?"),
                                    db.dialect().moneyParam(treatmentId), props);
    if (found && props.folderClassId > 0)
        props.folderClassName = ClassName(db, props.folderClassId);
    props.keywords = TreatmentKeywordsText(db, treatmentId);
    props.classData = ClassFieldValuesText(db, {0, 0, treatmentId, Money(), Money()});
    props.folderClassData = FolderValues(db, props.docFolderId);
}

// Follows a chain in which each step feeds the next: the current assignment, then its class, then
// the class's name. A gap passes down as 0, so a document without an assignment gives assignment 0
// and, when no rows have the id 0, class 0 and name "0". Remark, keywords and both value texts are
// not touched.
void ReadAssignmentProps(TDbConnection &db, int folderId, int docId, TArchiveProps &props)
{
    if (docId != 0) {
        props.docFolderId =
            Lookup(db, QStringLiteral("SELECT Folder_id FROM Doc_Store WHERE Doc_id = ?"), {docId}).toInt();
        props.docAssignmentId =
            Lookup(db, QStringLiteral("SELECT Current_Assignment_Id FROM Doc_Store WHERE Doc_id = ?"), {docId}).toInt();
        props.docClassId = AssignmentClass(db, props.docAssignmentId);
        props.className = ClassName(db, props.docClassId);
        return;
    }
    props.docClassId = 0;
    props.docFolderId = folderId;
    props.folderAssignmentId =
        Lookup(db, QStringLiteral("SELECT Current_Assignment_Id FROM Folders WHERE Folder_id = ?"), {folderId}).toInt();
    props.folderClassId = AssignmentClass(db, props.folderAssignmentId);
    props.folderClassName = ClassName(db, props.folderClassId);
}

void SaveDocumentProps(TDbConnection &db, int docId, int folderId, Money treatmentId, const QString &remark,
                       const QString &keywords, const QString &classData, int classId, int userId)
{
    // The text is parsed before the first statement, so if the parser raises, no row has been
    // written yet.
    const QList<TClassFieldValue> values = ParseClassFieldValues(classData);
    db.exec(
        QStringLiteral("UPDATE Doc_Store SET Remarks = ?, Folder_id = ?, Class_id = ?, User_id = ? WHERE Doc_id = ?"),
        {remark, folderId, classId, userId, docId});
    UpdateDocumentKeywords(db, treatmentId, docId, keywords);
    // The key uses the new folder and the treatment passed in; neither is read back from the
    // document's row.
    ReplaceClassFieldValues(db, {docId, folderId, treatmentId, Money(), Money()}, values);
}

void SaveFolderProps(TDbConnection &db, int folderId, Money treatmentId, const QString &classData, int classId,
                     int userId)
{
    const QList<TClassFieldValue> values = ParseClassFieldValues(classData);
    db.exec(QStringLiteral("UPDATE Folders SET Class_id = ?, User_id = ? WHERE Folder_id = ?"),
            {classId, userId, folderId});
    // Has to come before the inheritance step below, which reads the folder's values back from the
    // table and would otherwise hand the old ones to the documents.
    ReplaceClassFieldValues(db, {0, folderId, treatmentId, Money(), Money()}, values);
    db.exec(QStringLiteral("UPDATE Doc_Store SET Class_ID = ?, Parent_Class_ID = ? WHERE Folder_id = ?"),
            {classId, classId, folderId});
    // The list is built once, before the first pass, so changes made by InheritValue do not alter
    // what is looped over. A field that has no saved folder value is not in it, and the documents
    // keep their own values for that field.
    for (const TClassFieldValue &value : InheritedValues(db, folderId, classId))
        InheritValue(db, folderId, value);
}

// Writes the treatment and its documents alike. For a treatment T with documents 11 and 12 in
// folder 4, the values are replaced three times, with the keys 0, 0, T and 11, 4, T and 12, 4, T.
// The documents are found by their Treatment_id, so they may lie in different folders.
void SaveTreatmentProps(TDbConnection &db, Money treatmentId, const QString &remark, const QString &keywords,
                        const QString &classData, int classId, int userId)
{
    const QList<TClassFieldValue> values = ParseClassFieldValues(classData);
    const QVariant treatment = db.dialect().moneyParam(treatmentId);
    db.exec(QStringLiteral("UPDATE Doc_Store SET Remarks = ?, Class_id = ?, User_id = ? WHERE Treatment_id = ?"),
            {remark, classId, userId, treatment});
    db.exec(
        QStringLiteral("UPDATE Doc_TreatmentStore SET Remarks = ?, Class_id = ?, User_Id = ? WHERE Treatment_id = ?"),
        {remark, classId, userId, treatment});
    UpdateTreatmentKeywords(db, treatmentId, keywords);
    ReplaceClassFieldValues(db, {0, 0, treatmentId, Money(), Money()}, values);
    // Each document's folder is part of its value key, so both ids are fetched. The list is
    // complete before the loop starts writing.
    QSqlQuery rows = db.exec(
        QStringLiteral("SELECT Doc_id, Folder_id FROM Doc_Store WHERE Treatment_id = ? ORDER BY Doc_id"), {treatment});
    QList<QPair<int, int>> documents;
    while (rows.next())
        documents.append({rows.value(0).toInt(), rows.value(1).toInt()});
    for (const auto &[docId, folderId] : documents)
        ReplaceClassFieldValues(db, {docId, folderId, treatmentId, Money(), Money()}, values);
}

// ---------------------------------------------------------------------------------------------
// The archive client's calls: folder, document and treatment properties
// ---------------------------------------------------------------------------------------------

namespace {

TDbConnection &Db(TArchiveSession &admin)
{
    return admin.Connection().connection();
}

// Runs a reader on the props; they are the method's outs only when it finished.
bool ReadProps(TArchiveSession &admin, TArchiveProps &props,
               const std::function<void(TDbConnection &, TArchiveProps &)> &read)
{
    // The reader works on a copy, so one that stops halfway leaves no mixture of old and new
    // fields in props.
    TArchiveProps readProps = props;
    const bool done = RunArchiveCall(admin, TArchiveReport::SessionError, QString(),
                                     [&] { read(Db(admin), readProps); });
    if (done)
        props = readProps;
    return done;
}

// files: the change's file work, done before its rows' transaction begins; save: its rows.
bool SaveProps(TArchiveSession &admin, const std::function<void(TDbConnection &)> &save,
               const std::function<void(TArchiveChange &)> &files = {})
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        // The order is fixed: file work, begin, rows, commit. An exception from files or save
        // skips the commit.
        TArchiveChange change(Db(admin), TArchiveChange::FilesFirst);
        // A save without file work passes an empty function, and calling an empty std::function
        // would throw.
        if (files)
            files(change);
        change.begin();
        save(Db(admin));
        change.commit();
    });
}

// A document saved into another folder takes the files of all its versions along.
void MoveFilesWithDocument(TArchiveSession &admin, TArchiveChange &change, int docId, int folderId)
{
    TDbConnection &db = Db(admin);
    // The old folder has to be read before the save overwrites Folder_id, or the two ids would be
    // equal and no file would move. A document stored in folder 3 and saved with 9 moves its
    // files; saved with 3, or without a row, it needs no file work.
    QSqlQuery document = db.exec(QStringLiteral("SELECT Folder_id FROM Doc_Store WHERE Doc_id = ?"), {docId});
    if (document.next() && document.value(0).toInt() != folderId)
        MoveAllVersionFiles(change, db, ArchiveStorageRoot(admin), docId, folderId);
}

// The method's outs as props, the texts cleared.
TArchiveProps OutProps(int docFolderId, int docClassId, int folderClassId)
{
    // The ids start from the caller's values because a reader may leave some of them unset, and
    // those must return unchanged. The texts start empty, so a text no reader fills comes back
    // empty.
    TArchiveProps props;
    props.docFolderId = docFolderId;
    props.docClassId = docClassId;
    props.folderClassId = folderClassId;
    return props;
}

// The outs the document, treatment and assignment readers share.
void GiveProps(const TArchiveProps &props, int &docFolderId, QString &remark, int &docClassId, QString &className,
               int &folderClassId, QString &folderClassName, QString &classData, QString &folderClassData)
{
    // Keywords are left to the callers, since the assignment call has no parameter for them.
    docFolderId = props.docFolderId;
    remark = props.remark;
    docClassId = props.docClassId;
    className = props.className;
    folderClassId = props.folderClassId;
    folderClassName = props.folderClassName;
    classData = props.classData;
    folderClassData = props.folderClassData;
}

} // namespace

bool DocGetFolderProp(TArchiveSession &admin, int pFolder_id, int, QString &PDoc_Remark, int &pDoc_Class_Id,
                      QString &pClassName, QString &KeyWords, QString &ClassData)
{
    TArchiveProps props = OutProps(0, pDoc_Class_Id, 0);
    const bool done = ReadProps(admin, props,
                                [&](TDbConnection &db, TArchiveProps &p) { ReadFolderClassProps(db, pFolder_id, p); });
    // The results are copied even when the call failed: the class id is then the one passed in and
    // the texts are empty. Remark and keywords come back empty on success too, because the folder
    // reader does not set them.
    PDoc_Remark = props.remark;
    pDoc_Class_Id = props.docClassId;
    pClassName = props.className;
    KeyWords = props.keywords;
    ClassData = props.classData;
    return done;
}

bool DocGetFolderDocProp(TArchiveSession &admin, int pFolder_id, int pDoc_id, int, int &pDocFolder_ID,
                         QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id,
                         QString &pFolderClass_Name, QString &KeyWords, QString &ClassData, QString &FolderClassData)
{
    // The three ids go in as well as out. For a document without a row, for example, the two class
    // ids return as they were given, and the folder id becomes pFolder_id.
    TArchiveProps props = OutProps(pDocFolder_ID, pDoc_Class_Id, pFolder_Class_Id);
    const bool done = ReadProps(
        admin, props, [&](TDbConnection &db, TArchiveProps &p) { ReadFolderDocProps(db, pFolder_id, pDoc_id, p); });
    GiveProps(props, pDocFolder_ID, PDoc_Remark, pDoc_Class_Id, pClassName, pFolder_Class_Id, pFolderClass_Name,
              ClassData, FolderClassData);
    KeyWords = props.keywords;
    return done;
}

bool DocGetFolderTreatmentProp(TArchiveSession &admin, Money pTreatment_id, int, int &pDocFolder_ID,
                               QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id,
                               QString &pFolderClass_Name, QString &KeyWords, QString &ClassData,
                               QString &FolderClassData)
{
    // The incoming folder id matters here: for a treatment without a row it decides which folder's
    // values are returned.
    TArchiveProps props = OutProps(pDocFolder_ID, pDoc_Class_Id, pFolder_Class_Id);
    const bool done = ReadProps(admin, props,
                                [&](TDbConnection &db, TArchiveProps &p) { ReadTreatmentProps(db, pTreatment_id, p); });
    GiveProps(props, pDocFolder_ID, PDoc_Remark, pDoc_Class_Id, pClassName, pFolder_Class_Id, pFolderClass_Name,
              ClassData, FolderClassData);
    KeyWords = props.keywords;
    return done;
}

bool DocGetFolderDocAssignmentProp(TArchiveSession &admin, int pFolder_id, int pDoc_id, int, int &pDocFolder_ID,
                                   QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id,
                                   QString &pFolderClass_Name, QString &ClassData, QString &FolderClassData,
                                   int &FCurrent_Assignment_Id, int &DCurrent_Assignment_Id)
{
    TArchiveProps props = OutProps(pDocFolder_ID, pDoc_Class_Id, pFolder_Class_Id);
    // The reader sets just one of the two assignment ids, the document's or the folder's. Both are
    // loaded first so that the other returns unchanged.
    props.folderAssignmentId = FCurrent_Assignment_Id;
    props.docAssignmentId = DCurrent_Assignment_Id;
    const bool done = ReadProps(
        admin, props, [&](TDbConnection &db, TArchiveProps &p) { ReadAssignmentProps(db, pFolder_id, pDoc_id, p); });
    GiveProps(props, pDocFolder_ID, PDoc_Remark, pDoc_Class_Id, pClassName, pFolder_Class_Id, pFolderClass_Name,
              ClassData, FolderClassData);
    FCurrent_Assignment_Id = props.folderAssignmentId;
    DCurrent_Assignment_Id = props.docAssignmentId;
    return done;
}

bool DocUpdateFolderDocProp(TArchiveSession &admin, int pDoc_id, int pDocFolder_ID, Money pTreatment_id,
                            const QString &PDoc_Remark, const QString &KeyWords, const QString &ClassData,
                            int pDoc_Class_Id, int pUser_ID)
{
    // The lambdas capture pUser_ID by reference, so the rows are saved with the id SessionUserOr
    // returned.
    pUser_ID = SessionUserOr(pUser_ID);
    return SaveProps(
        admin,
        [&](TDbConnection &db) {
            // Document 0 means that the folder itself is saved. The remark and keywords are then
            // not passed on, and pDocFolder_ID names the folder to change instead of the
            // document's destination.
            if (pDoc_id != 0) {
                SaveDocumentProps(db, pDoc_id, pDocFolder_ID, pTreatment_id, PDoc_Remark, KeyWords, ClassData,
                                  pDoc_Class_Id, pUser_ID);
            } else {
                SaveFolderProps(db, pDocFolder_ID, pTreatment_id, ClassData, pDoc_Class_Id, pUser_ID);
            }
        },
        [&](TArchiveChange &change) {
            // Although written last, this runs first, before the transaction begins. A folder save
            // moves no files.
            if (pDoc_id != 0)
                MoveFilesWithDocument(admin, change, pDoc_id, pDocFolder_ID);
        });
}

bool DocUpdateFolderTreatmentProp(TArchiveSession &admin, Money pTreatmentID, const QString &PDoc_Remark,
                                  const QString &KeyWords, const QString &ClassData, int pDoc_Class_Id, int pUser_ID)
{
    pUser_ID = SessionUserOr(pUser_ID);
    // No file work is passed, because saving a treatment leaves the folder of its documents as it
    // is.
    return SaveProps(admin, [&](TDbConnection &db) {
        SaveTreatmentProps(db, pTreatmentID, PDoc_Remark, KeyWords, ClassData, pDoc_Class_Id, pUser_ID);
    });
}
