/*
 * Keeps the values that folders, documents, treatments and employees hold for class fields, tests
 * and performs deletions of classes, custom fields and value lists, and builds texts for the
 * client's lists. The routines in the upper part take a connection, run their SQL on it and raise
 * Exception to refuse. The Doc... functions at the end wrap them in RunArchiveCall or ArchiveCall,
 * and those that write open a TArchiveChange which must be committed as the last step. Out
 * parameters are mostly filled from a local text once the wrapped work has returned, so a failed
 * call leaves them empty.
 */
#include "server/archive/Doc_Classes.h"

#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/base/Server_Schema.h"
#include "server/files/DB_Table_Operation3.h"

#include <QSqlQuery>

namespace {

// ClassFieldValuesText writes the same two delimiters as character literals, so a change here must
// be made there too, or stored values no longer survive being read and sent back.
const TCharSet kItemDelimiter{u'|'};
const TCharSet kValueDelimiter{u';'};

// The integer of a field number; blanks around it are allowed.
int FieldNumber(const QString &text)
{
    // The trimmed view lets leading blanks through, but a text ending in a space is refused even
    // when the number itself converts: " 12" gives 12, "12 " raises, and so does an empty text.
    bool ok = false;
    const int number = QStringView(text).trimmed().toInt(&ok);
    if (!ok || text.endsWith(u' '))
        throw Exception(SvrText(TSvrText::NotAValidInteger, text));
    return number;
}

// The items of a "|"-separated text, as CutWord cuts them: a trailing "|" gives a last empty item.
QStringList Items(QString text)
{
    // CutWord shortens the text it is given, which is why the parameter is a copy and the loop
    // runs until nothing is left. An empty text gives an empty list.
    QStringList items;
    while (!text.isEmpty())
        items.append(CutWord(text, kItemDelimiter));
    return items;
}

// The order is that of the key columns in the statements of this unit: document, folder,
// treatment, department, employee. Callers bind by position and take the first three with mid(0,
// 3), so reordering the list would silently match the wrong rows. The three Money ids go through
// the dialect's moneyParam before they are bound.
QVariantList KeyValues(TDbConnection &db, const TClassFieldKey &key)
{
    const TSqlDialect &dialect = db.dialect();
    return {key.docId, key.folderId, dialect.moneyParam(key.treatmentId), dialect.moneyParam(key.deptId),
            dialect.moneyParam(key.empId)};
}

// Writes one row per value. The flag picks the statement and the number of bound values together:
// 5 key values and 2 field values for seven placeholders, or 3 and 2 for five. An empty list
// writes nothing, so the replacing routines then just delete.
void InsertValues(TDbConnection &db, const TClassFieldKey &key, const QList<TClassFieldValue> &values, bool withEmpDept)
{
    const QVariantList keyValues = KeyValues(db, key);
    const QString sql = withEmpDept
        ? QStringLiteral("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Treatment_id, Dept_ID, EMp_Id, Field_id, "
                         "Field_data) VALUES (?, ?, ?, ?, ?, ?, ?)")
        : QStringLiteral("INSERT INTO VellidorInfo (Doc_id, Folder_ID, Treatment_id, Field_id, Field_data) "
                         "VALUES (?, ?, ?, ?, ?)");
    for (const TClassFieldValue &value : values)
        db.exec(sql, (withEmpDept ? keyValues : keyValues.mid(0, 3)) + QVariantList{value.fieldId, value.data});
}

QString DocListName(TDbConnection &db, int fieldId)
{
    // A missing row and a NULL name both end as "0"; next() has to be tested first, because a
    // value can be read only once the query stands on a row.
    QSqlQuery row = db.exec(QStringLiteral("SELECT Field_name FROM CustomFields WHERE Field_id = ?"), {fieldId});
    if (!row.next() || row.value(0).isNull())
        return QStringLiteral("0");
    return row.value(0).toString();
}

void RequireNoSemicolon(const QString &what, const QString &text)
{
    if (text.contains(u';'))
        throw Exception(SvrText(TSvrText::TheCannotHoldA, what));
}

} // namespace

// ---- Values ----------------------------------------------------------------------------------------

QList<TClassFieldValue> ParseClassFieldValues(const QString &text)
{
    QList<TClassFieldValue> values;
    // The item is a copy because CutWord consumes it. The first cut takes the field number and the
    // second the value, in separate statements so that their order is fixed: "12;North" gives
    // field 12 with "North".
    for (QString item : Items(text)) {
        const int fieldId = FieldNumber(CutWord(item, kValueDelimiter));
        values.append({fieldId, CutWord(item, kValueDelimiter)});
    }
    return values;
}

void ReplaceClassFieldValues(TDbConnection &db, const TClassFieldKey &key, const QList<TClassFieldValue> &values)
{
    // Department and employee are left out of the condition on purpose of the three-column key:
    // KeyValues gives five values and the statement has three placeholders, hence mid(0, 3).
    db.exec(QStringLiteral("DELETE FROM VellidorInfo WHERE Doc_id = ? AND Folder_ID = ? AND Treatment_id = ?"),
            KeyValues(db, key).mid(0, 3));
    InsertValues(db, key, values, false);
}

void ReplaceEmpDeptClassFieldValues(TDbConnection &db, const TClassFieldKey &key, const QList<TClassFieldValue> &values)
{
    // The key is rebuilt with document, folder and treatment zero, so whatever the caller's key
    // carries there plays no part. The same rebuilt key serves the delete and the insert, which
    // keeps the new rows findable by the next replacement.
    const TClassFieldKey empDept{0, 0, Money(), key.deptId, key.empId};
    db.exec(QStringLiteral("DELETE FROM VellidorInfo WHERE Doc_id = ? AND Folder_ID = ? AND Treatment_id = ? "
                           "AND Dept_ID = ? AND EMp_Id = ?"),
            KeyValues(db, empDept));
    InsertValues(db, empDept, values, true);
}

QString ClassFieldValuesText(TDbConnection &db, const TClassFieldKey &key)
{
    // All five columns must match. Rows written by ReplaceClassFieldValues carry the column
    // defaults for department and employee, so the key has to hold those same values to find them.
    // No rows give an empty text.
    QSqlQuery rows = db.exec(QStringLiteral("SELECT Field_id, Field_data FROM VellidorInfo WHERE Doc_id = ? AND "
                                            "Folder_ID = ? AND Treatment_id = ? AND Dept_ID = ? AND EMp_Id = ? "
                                            "ORDER BY ")
                                 + db.dialect().rowLocatorSql(),
                             KeyValues(db, key));
    QStringList items;
    while (rows.next())
        items.append(rows.value(0).toString() + u';' + rows.value(1).toString());
    return items.join(u'|');
}

// ---- Fields of a class -------------------------------------------------------------------------------

QString NextClassFieldValue(TArchiveSession &admin, int classId, int fieldId, bool &canModify)
{
    TDbConnection &db = admin.Connection().connection();
    // The condition is shared by the count and by GetNextID, so both look at the same rows; its
    // placeholders take the field first and the class second in both calls.
    const QString condition = QStringLiteral(
        "Field_id = ? AND Doc_id IN (SELECT Doc_id FROM Doc_Store WHERE Class_id = ?)");
    canModify =
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM VellidorInfo WHERE ") + condition, {fieldId, classId}).toInt()
        == 0;
    Tx11AdoConnection &connection = admin.Connection();
    // Cleared first so that the text raised below can only come from this GetNextID call and not
    // from an earlier failure on the same connection.
    connection.LastError.clear();
    const QVariant next = connection.GetNextID(QStringLiteral("VellidorInfo"), QStringLiteral("Field_data"), condition,
                                               {fieldId, classId});
    if (!next.isValid())
        throw Exception(connection.LastError);
    return next.toString();
}

// The tests form a chain: documents hold a class, ClassFields rows hold a custom field, and
// CustomFields rows hold a value list. Clearing out all three therefore has to go in the order
// class, field, list; DeleteClass removes the ClassFields rows that would make
// CanDeleteCustomField false.
bool CanDeleteClass(TDbConnection &db, int classId)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Doc_Store WHERE Class_id = ?"), {classId}).toInt() == 0;
}

bool CanDeleteClassField(TDbConnection &db, int classId, int fieldId)
{
    // The join yields a row per stored value, so a document may count more than once; only the
    // comparison with zero matters.
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Doc_Store INNER JOIN VellidorInfo "
                                    "ON Doc_Store.Doc_id = VellidorInfo.Doc_id "
                                    "WHERE Doc_Store.Class_id = ? AND VellidorInfo.Field_id = ?"),
                     {classId, fieldId})
               .toInt()
        == 0;
}

bool CanDeleteCustomField(TDbConnection &db, int fieldId)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ClassFields WHERE Field_id = ?"), {fieldId}).toInt() == 0;
}

bool CanDeleteValueList(TDbConnection &db, int listId)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM CustomFields WHERE List_id = ?"), {listId}).toInt() == 0;
}

// Opens no transaction of its own. The test and both deletes hold together only inside the
// caller's, which DeleteAndRequery provides. The ClassFields rows go before the class they belong
// to.
void DeleteClass(TDbConnection &db, int classId)
{
    if (!CanDeleteClass(db, classId))
        throw Exception(SvrText(TSvrText::TheClassHasDocumentsAndCannot, classId));
    db.exec(QStringLiteral("DELETE FROM ClassFields WHERE Class_id = ?"), {classId});
    db.exec(QStringLiteral("DELETE FROM Classes WHERE Class_id = ?"), {classId});
}

void DeleteCustomField(TDbConnection &db, int fieldId)
{
    if (!CanDeleteCustomField(db, fieldId))
        throw Exception(SvrText(TSvrText::TheFieldBelongsToAClass, fieldId));
    db.exec(QStringLiteral("DELETE FROM CustomFields WHERE Field_id = ?"), {fieldId});
}

void DeleteValueList(TDbConnection &db, int listId)
{
    if (!CanDeleteValueList(db, listId))
        throw Exception(SvrText(TSvrText::TheListIsUsedByA, listId));
    // The list's own rows go first, then the list, so no ValueListsD row is ever left pointing at
    // a list already gone.
    db.exec(QStringLiteral("DELETE FROM ValueListsD WHERE List_id = ?"), {listId});
    db.exec(QStringLiteral("DELETE FROM ValueLists WHERE List_id = ?"), {listId});
}

// ---- Value lists -------------------------------------------------------------------------------------

QString ValueListText(TDbConnection &db, int listId)
{
    QSqlQuery list = db.exec(
        QStringLiteral("SELECT Table_Name, Tb_Key, Tb_FieldName FROM ValueLists WHERE List_id = ?"), {listId});
    // A list id without a row gives an empty table name and falls through to the ValueListsD
    // statement. The query stays on its row, and the key and text columns are read from it further
    // down.
    const QString table = list.next() ? SqlNameWithoutBrackets(list.value(0).toString()) : QString();
    QString sql = QStringLiteral("SELECT Row_id, Row_data FROM ValueListsD WHERE List_id = ? ORDER BY ")
        + db.dialect().rowLocatorSql();
    QVariantList values{listId};
    if (!table.isEmpty() && table != QStringLiteral("0")) {
        const QString key = SqlNameWithoutBrackets(list.value(1).toString());
        const QString text = SqlNameWithoutBrackets(list.value(2).toString());
        RequireUserTableName(table);
        // Names of tables and columns cannot be bound as parameters and become part of the
        // statement text. Each is therefore checked as an identifier here and quoted by the
        // dialect below; a name that fails raises before any statement on that table runs.
        for (const QString &column : {key, text}) {
            if (!IsSqlIdentifier(column))
                throw Exception(BadFieldText(column));
        }
        const TSqlDialect &dialect = db.dialect();
        sql = QStringLiteral("SELECT ") + dialect.quotedIdentifier(key) + QStringLiteral(", ")
            + dialect.quotedIdentifier(text) + QStringLiteral(" FROM ") + dialect.quotedIdentifier(table);
        // The replacement statement has no placeholder, so the list id bound for ValueListsD must
        // go. It also has no ORDER BY: items drawn from a named table come in whatever order the
        // engine returns them.
        values.clear();
    }
    // The table is stored configuration the client edits: it cannot reach the server's own tables
    // (the caller gives the connection of the client's SQL).
    const TClientSqlScope scope(db, ServerOnlyTables());
    QSqlQuery rows = db.exec(sql, values);
    QStringList items;
    while (rows.next())
        items.append(rows.value(0).toString() + u'.' + rows.value(1).toString());
    return items.join(u'|');
}

// ---- The document list's class-field columns -----------------------------------------------------------

TDocListColumns DocListColumns(TDbConnection &db, const QString &fieldIds)
{
    const TSqlDialect &dialect = db.dialect();
    QString values;
    QString outer;
    TDocListColumns result;
    for (const QString &item : Items(fieldIds)) {
        // Turning the item into an int and back makes it fit to be put into the SQL text and gives
        // one spelling for the column alias: " 05" becomes "5" and the column A5.
        const QString n = QString::number(FieldNumber(item));
        const QString name = DocListName(db, n.toInt());
        // Must be taken before values grows in the next step, since an empty values is what marks
        // the first item. It decides the separators of all four texts.
        const bool first = values.isEmpty();
        // For "5|7" the inner select groups by document and field, so the row of field 5 has A5
        // filled and A7 NULL, and the row of field 7 the reverse. The outer min(A5) and min(A7)
        // per document skip the NULLs and fold these rows into one.
        values += QString(first ? " " : ",") + QStringLiteral("min(Case when Field_id=") + n
            + QStringLiteral(" then Field_data end) as  A") + n;
        outer += first ? QString(QStringLiteral(" Doc_ID ,min(A") + n + QStringLiteral(" )as A") + n)
                       : QString(QStringLiteral(",min(A") + n + QStringLiteral(") as A") + n + u' ');
        result.fieldsNames += (first ? QString() : QStringLiteral("|")) + u'['
            + QString(name).replace(u']', QStringLiteral("]]")) + u']';
        // The field's name is free text from CustomFields, so it is quoted as an identifier here,
        // while fieldsNames above carries its own bracketed form for the client.
        result.columns += QString(first ? " " : ",") + QStringLiteral("Ty.A") + n + QStringLiteral(" as ")
            + dialect.quotedIdentifier(name);
    }
    result.pivot = QStringLiteral(" select ") + outer + QStringLiteral("\tfrom ( select Doc_Id, ") + values
        + QStringLiteral(" From\t\tVellidorInfo \tgroup by Doc_Id,Field_Id  \t) as F \tgroup by Doc_Id ");
    return result;
}

QString DocListParams(const TDocListColumns &columns, const QString &where)
{
    // Only these two parts can bring in a ";": columns through a field's name and the condition
    // through the client's text. The pivot is made of fixed text and numbers. The check is on
    // characters, so a ";" inside a quoted SQL literal is refused as well.
    RequireNoSemicolon(QStringLiteral("field names"), columns.columns);
    RequireNoSemicolon(QStringLiteral("condition"), where);
    return columns.columns + u';' + columns.pivot + u';' + where;
}

// ---------------------------------------------------------------------------------------------
// The archive client's calls: classes, class fields, custom fields and value lists
// ---------------------------------------------------------------------------------------------

namespace {

TDbConnection &Db(TArchiveSession &admin)
{
    return admin.Connection().connection();
}

// Reads the whole value text, then replaces the stored values with it in one transaction.
bool ReplaceValues(TArchiveSession &admin, const TClassFieldKey &key, const QString &text, bool empDept)
{
    return RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        // Parsed before the change is opened, so a bad field number raises before any row is
        // deleted. An exception later on skips commit().
        const QList<TClassFieldValue> values = ParseClassFieldValues(text);
        TArchiveChange change(Db(admin));
        if (empDept)
            ReplaceEmpDeptClassFieldValues(Db(admin), key, values);
        else
            ReplaceClassFieldValues(Db(admin), key, values);
        change.commit();
    });
}

// A deletion: the test and the statements in one transaction, then the providers requeried.
bool DeleteAndRequery(TArchiveSession &admin, const QStringList &providers,
                      const std::function<void(TDbConnection &)> &deletion)
{
    const bool deleted = RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        TArchiveChange change(Db(admin));
        deletion(Db(admin));
        change.commit();
    });
    // Runs whether the deletion went through or was refused, provided the session is logged in.
    // The answer is that of the deletion alone.
    if (ArchiveSessionLoggedIn())
        RequeryArchiveProviders(admin, providers);
    return deleted;
}

// The condition comes as a function so that any work to produce it, such as decoding, runs inside
// RunArchiveCall along with the rest. It is called after the columns are built.
bool AddDocListColumns(TArchiveSession &admin, const QString &fieldIds, const std::function<QString()> &where,
                       QString &FieldsNames)
{
    FieldsNames.clear();
    QString names;
    const bool done = RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        const TDocListColumns columns = DocListColumns(Db(admin), fieldIds);
        if (!admin.Providers().SetParams(QStringLiteral("DocList1"), DocListParams(columns, where())))
            throw Exception(SvrText(TSvrText::ProviderDocList1NotFound));
        // Set last, after SetParams has accepted the text, so the names reach the caller only when
        // the provider has the matching columns.
        names = columns.fieldsNames;
    });
    FieldsNames = names;
    return done;
}

} // namespace

bool DocUpdateClassFieldsData(TArchiveSession &admin, int pFolder_id, int pDoc_id, Money pTreatment_id,
                              const QString &sFieldData, int)
{
    // The call takes the folder before the document, while the key starts with the document; the
    // two are swapped here. The two zero Money values are not used on this path.
    return ReplaceValues(admin, {pDoc_id, pFolder_id, pTreatment_id, Money(), Money()}, sFieldData, false);
}

bool DocUpdateEmpDeptClassFieldsData(TArchiveSession &admin, Money Pdept_ID, Money PEmp_ID, const QString &sFieldData,
                                     int)
{
    return ReplaceValues(admin, {0, 0, Money(), Pdept_ID, PEmp_ID}, sFieldData, true);
}

bool DocGetClassFieldsData(TArchiveSession &admin, Money pDoc_id, Money pFolder_id, Money pTreatment_id, Money Pdept_ID,
                           Money PEmp_ID, QString &sFieldData)
{
    sFieldData.clear();
    // Document and folder arrive as Money and are cut to their whole part, then to int, because
    // the key holds them as integers; the other three stay Money.
    const TClassFieldKey key{int(pDoc_id.wholePart()), int(pFolder_id.wholePart()), pTreatment_id, Pdept_ID, PEmp_ID};
    QString text;
    const bool done = RunArchiveCall(admin, TArchiveReport::SessionError, QString(),
                                     [&] { text = ClassFieldValuesText(Db(admin), key); });
    sFieldData = text;
    return done;
}

QString DocGetNextClassField_ID(TArchiveSession &admin, int pClass_ID, int pField_Id, bool &CanModifyField)
{
    // Set before the work so that a failure ahead of the count leaves the caller with false.
    CanModifyField = false;
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocGetNextClassField_ID:"), QString(),
                       [&] { return NextClassFieldValue(admin, pClass_ID, pField_Id, CanModifyField); });
}

bool DocCanDeleteClass(TArchiveSession &admin, int pClass_ID)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocCanDeleteClass:"), false,
                       [&] { return CanDeleteClass(Db(admin), pClass_ID); });
}

bool DocCanDeleteClassField(TArchiveSession &admin, int pClass_ID, int pField_Id)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocCanDeleteClassField:"), false,
                       [&] { return CanDeleteClassField(Db(admin), pClass_ID, pField_Id); });
}

bool DocCanDeleteCustomField(TArchiveSession &admin, int pField_Id)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocCanDeleteCustomField:"), false,
                       [&] { return CanDeleteCustomField(Db(admin), pField_Id); });
}

bool DocCanDeleteVlaueLists(TArchiveSession &admin, int pList_id)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocCanDeleteVlaueLists:"), false,
                       [&] { return CanDeleteValueList(Db(admin), pList_id); });
}

bool DocDeleteClass(TArchiveSession &admin, int pClass_ID, int)
{
    // Both providers are named because DeleteClass removes rows from Classes and from ClassFields.
    return DeleteAndRequery(admin, {ArchiveProviders::DocClasses, ArchiveProviders::ClassFields},
                            [&](TDbConnection &db) { DeleteClass(db, pClass_ID); });
}

bool DocDeleteCustomField(TArchiveSession &admin, int pField_Id, int)
{
    return DeleteAndRequery(admin, {ArchiveProviders::CustomFields},
                            [&](TDbConnection &db) { DeleteCustomField(db, pField_Id); });
}

bool DocDeleteVlaueLists(TArchiveSession &admin, int pList_id, int)
{
    return DeleteAndRequery(admin, {ArchiveProviders::ValueLists},
                            [&](TDbConnection &db) { DeleteValueList(db, pList_id); });
}

bool DocGetList(TArchiveSession &admin, int pList_id, QString &List)
{
    List.clear();
    QString items;
    const bool done = RunArchiveCall(admin, TArchiveReport::SessionError, QString(), [&] {
        // The list may name a table chosen by the client, so the statements run on the connection
        // TClientStatements gives and not on the session's own. The object must live until
        // ValueListText has returned.
        const TClientStatements statements(admin.Connection());
        items = ValueListText(statements.connection(), pList_id);
    });
    List = items;
    return done;
}

bool DocAddCalssFieldsToDocListView(TArchiveSession &admin, const QString &FieldList_ids, const QString &SQLWhere,
                                    QString &FieldsNames)
{
    return AddDocListColumns(
        admin, FieldList_ids, [&] { return SQLWhere; }, FieldsNames);
}

bool DocAddCalssFieldsEncrToDocListView(TArchiveSession &admin, const QString &FieldList_ids,
                                        const QString &EncrSQLWhere, QString &FieldsNames)
{
    // Each "*" of the decoded condition becomes "%", the SQL wildcard: Name LIKE 'A*' turns into
    // Name LIKE 'A%'. This touches every "*" in the text, also one meant as a multiplication.
    // DocListParams then checks the decoded text for ";", not the encoded one.
    return AddDocListColumns(
        admin, FieldList_ids, [&] { return DecodeFreeText(EncrSQLWhere).replace(u'*', u'%'); }, FieldsNames);
}
