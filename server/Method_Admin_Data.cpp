#include "server/Method_Admin.h"
#include "server/Method_Admin_p.h"

#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbTransaction.h"
#include "db/SqlDialect.h"
#include "db/SqlFailure.h"
#include "db/SqlText.h"
#include "server/List_References.h"
#include "server/base/Master_References.h"
#include "server/base/Common_Types_Server.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Pellix11_ProviderList.h"
#include "server/books/Lease_Guard.h"
#include "server/books/Voucher_Postings.h"
#include "server/files/File_Store.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <climits>
#include <optional>

namespace {

using method_admin::kCrLf;
using method_admin::LogLine;

// The rows the client's criteria picked on the connection of the client's text: how many, and
// their places and versions, each set in the engine's binary form as the engine gave it, for the
// server's own statements on its own connection; and how many of them carry the deleting
// transaction's number (deleter, see TSqlDialect::pickRowsSql): those it deleted or holds locked.
// Read whole or refused: a read stopped at the time limit is an error.
struct TPickedRows
{
    qsizetype count = 0;
    QList<QByteArray> sets;
    qsizetype deletedBefore = 0;
};

TPickedRows RowsPickedBy(TDbConnection &client, const QString &table, const QString &criteria, const QString &deleter)
{
    QList<QByteArray> row = client.binaryRow(client.dialect().pickRowsSql(table, criteria, deleter));
    TPickedRows picked;
    if (row.size() < 3)
        return picked;
    picked.count = row.at(0).toLongLong();
    picked.deletedBefore = row.size() > 3 ? row.at(3).toLongLong() : 0;
    picked.sets = {row.at(1), row.at(2)};
    return picked;
}

// DeleteRecord's rules and delete for the rows (what follows FROM in a select of the table's
// columns, with the values that go to the engine as its parameters), inside the caller's
// transaction, each one statement: a master row still in use or a list item still held is
// refused, a deleted lease takes back its postings (its unit is added to leaseUnits, to be freed
// after the delete). How many rows the delete deleted.
qsizetype DeleteRows(TDbConnection &db, const QString &table, const QString &rows, const QString &deleteSql,
                     const QList<QByteArray> &values, QList<int> &leaseUnits)
{
    RefuseMasterRowsInUse(db, table, rows, values);
    RefuseListItemsInUse(db, table, rows, values);
    leaseUnits += UnitsOfLeasesToDelete(db, table, rows, values);
    for (const int lease : LeasesToDelete(db, table, rows, values))
        ReverseLeasePostings(db, lease);
    qsizetype deleted = 0;
    db.rowsOf(deleteSql, values, &deleted);
    return deleted;
}

QString RowsChangedWhileDeletedText(qsizetype count, int limitMs)
{
    return SvrText(TSvrText::NoRecordWasDeletedAnotherSession, count, limitMs / 1000);
}

QString NotOpenText()
{
    return SvrText(TSvrText::NoDatabaseIsOpenForThis);
}

// A looked-up value as the client reads it: "0" for nothing; amounts (the engines' fractional
// numbers, exact decimal texts on the server engine) as plain decimals; Booleans as
// "True"/"False".
QString LookupText(const QVariant &value, const QMetaType &columnType)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("0");
    const int type = value.typeId();
    if (type == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    const bool fractional = type == QMetaType::Double || type == QMetaType::Float
        || columnType.id() == QMetaType::Double || columnType.id() == QMetaType::Float;
    if (fractional) {
        try {
            return MoneyFromDbValue(value).toString();
        } catch (const std::exception &) {
            return value.toString(); // beyond an amount's range: as the engine gave it
        }
    }
    return value.toString();
}

// The next key GetNextID gave, as the integer the client takes.
int NextIdAsInteger(const QVariant &next)
{
    const auto notAnInteger = [&] { return Exception(SvrText(TSvrText::NotAValidInteger, next.toString())); };
    switch (next.typeId()) {
    case QMetaType::Double: {
        const qint64 whole = Money::fromDouble(next.toDouble()).roundTo(0).wholePart();
        if (whole < INT_MIN || whole > INT_MAX)
            throw notAnInteger();
        return int(whole);
    }
    case QMetaType::QString: {
        bool ok = false;
        const int value = next.toString().trimmed().toInt(&ok);
        if (!ok)
            throw notAnInteger();
        return value;
    }
    default: {
        bool ok = false;
        const qint64 value = next.toLongLong(&ok);
        if (!ok || value < INT_MIN || value > INT_MAX)
            throw notAnInteger();
        return int(value);
    }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TMethodAdmin: generic data services
// ---------------------------------------------------------------------------------------------

QVariant TMethodAdmin::DLookup_1(const QString &table, const QString &expression, const QString &criteria)
{
    const std::optional<QSqlQuery> query = d->lookup(QStringLiteral("DLookup_1"), table, expression, criteria);
    if (!query || query->value(0).isNull())
        return QVariant(0);
    return query->value(0);
}

int TMethodAdmin::DCount_1(const QString &table, const QString &criteria)
{
    return DLookup_1(table, QStringLiteral("Count(*) As The_Total_Count"), criteria).toInt();
}

QString TMethodAdmin::DLookup(const QString &TableName, const QString &FieldName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return QStringLiteral("0");
    const std::optional<QSqlQuery> query = d->lookup(QStringLiteral("DLookup_1"), table, LetterPairDecode(FieldName),
                                                     DecodeFreeText(Criteria));
    if (!query)
        return QStringLiteral("0");
    return LookupText(query->value(0), query->record().field(0).metaType());
}

int TMethodAdmin::DCount(const QString &TableName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return 0;
    return DCount_1(table, DecodeFreeText(Criteria));
}

Money TMethodAdmin::DSum(const QString &TableName, const QString &FieldName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return Money();
    const QString expression = QStringLiteral("Sum(") + LetterPairDecode(FieldName)
        + QStringLiteral(") As The_Sum_Amount");
    const QVariant sum = DLookup_1(table, expression, DecodeFreeText(Criteria));
    try {
        return MoneyFromDbValue(sum);
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return Money();
    }
}

int TMethodAdmin::Get_Next_ID(const QString &TableName, const QString &FieldName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    const QString field = LetterPairDecode(FieldName);
    if (!IsSqlIdentifier(table))
        throw Exception(BadTableText(table));
    if (!IsSqlIdentifier(field))
        throw Exception(BadFieldText(field));
    // The condition runs inside the server's own statements: as read, so that it is what was checked.
    const QString criteria = d->readClientPart(LetterPairDecode(Criteria));
    const QString checkedMax = d->requireClientSql(Tx11AdoConnection::MaxKeySelectText(table, field, criteria));
    // A number that could not be read is the error with its reason (no place, the time limit, the
    // engine's), never a key of 0 the client would save.
    try {
        Tx11AdoConnection &connection = d->db();
        if (!connection.Connected())
            throw Exception(d->errorMsg.isEmpty() ? NotOpenText() : d->errorMsg);
        // A text key is read by another statement (every key, not the largest): it is checked too,
        // and runs as the check read it.
        return NextIdAsInteger(connection.GetClientNextID(
            table, field, criteria, checkedMax, [this](const QString &sql) { return d->requireClientSql(sql); }));
    } catch (const Exception &error) {
        d->errorMsg = error.message();
        throw;
    }
}

bool TMethodAdmin::Exec_1(const QString &statements)
{
    if (!d->db().Connected())
        return false;
    return d->runStatements(SplitSqlStatements(statements), d->connection.connection());
}

bool TMethodAdmin::Private::runStatements(const QStringList &list, TDbConnection &db, qsizetype firstWrite,
                                          const QHash<qsizetype, QList<std::function<void()>>> &claims)
{
    if (list.isEmpty())
        return true;
    QString current;
    try {
        const bool ownTransaction = !db.inTransaction();
        std::optional<TDbTransaction> transaction;
        qsizetype index = 0;
        for (const QString &statement : list) {
            current = statement;
            if (ownTransaction && !transaction && index >= firstWrite)
                transaction.emplace(db);
            if (const auto checks = claims.constFind(index); checks != claims.cend()) {
                LockStoredNames(db);
                for (const std::function<void()> &check : *checks)
                    check();
                CrashPointForTests("stored-names-claimed");
            }
            db.exec(statement);
            ++index;
        }
        current.clear();
        if (transaction)
            transaction->commit();
        return true;
    } catch (const std::exception &error) {
        errorMsg = ErrorText(error);
        LogLine(QStringLiteral("Exec_1:") + QString::number(DateToDateInt(QDateTime::currentDateTime())) + u':'
                + errorMsg + u':' + current);
        return false;
    }
}

bool TMethodAdmin::Exec(const QString &Ps)
{
    d->beginCall();
    QStringList statements;
    qsizetype firstWrite = -1;
    QHash<qsizetype, QList<std::function<void()>>> claims;
    d->nameClaims.clear();
    try {
        // Each statement runs as the check read it.
        for (const QString &statement : d->readClientStatements(DecodeFreeText(Ps))) {
            bool writes = true;
            statements.append(d->requireClientSql(statement, TClientSqlPath::Text, &writes));
            if (writes && firstWrite < 0)
                firstWrite = statements.size() - 1;
            if (!d->nameClaims.isEmpty())
                claims.insert(statements.size() - 1, std::exchange(d->nameClaims, {}));
        }
    } catch (const Exception &) {
        d->nameClaims.clear();
        return false; // refused, with the reason in ErrorMessage, as the other failures
    }
    const std::optional<TClientStatements> client = d->clientStatements();
    if (!client)
        return false;
    try {
        // Only what writes takes the write lock: the reads before the first write run as reads.
        return d->runStatements(statements, client->connection(), firstWrite < 0 ? statements.size() : firstWrite,
                                claims);
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return false;
    }
}

bool TMethodAdmin::DeleteRecord(const QString &TableName, const QString &Criteria)
{
    d->beginCall();
    const QString table = LetterPairDecode(TableName);
    if (!d->acceptTable(table))
        return false;
    QString criteria;
    try {
        // The condition also runs inside the server's own statements around the delete: as read.
        criteria = d->readClientPart(DecodeFreeText(Criteria));
    } catch (const Exception &) {
        return false; // refused, with the reason in ErrorMessage
    }
    if (IsBlank(criteria)) {
        d->errorMsg = SvrText(TSvrText::DeletingNeedsAConditionNoRecord);
        return false;
    }
    try {
        d->requireClientSql(QStringLiteral("Delete From ") + table + QStringLiteral(" where ") + criteria,
                            TClientSqlPath::DeleteRecord);
    } catch (const Exception &) {
        return false; // refused, with the reason in ErrorMessage
    }
    try {
        const std::optional<TClientStatements> statements = d->clientStatements();
        if (!statements) {
            if (d->errorMsg.isEmpty())
                d->errorMsg = NotOpenText();
            return false;
        }
        TDbConnection &client = statements->connection();
        TDbConnection &db = d->db().connection();
        QList<int> leaseUnits;
        if (&client == &db) {
            // The client's text runs on the server's own connection: the rows are picked inside
            // the delete's write transaction, where no other session writes them, so the
            // criteria are the set.
            TDbTransaction transaction(db);
            DeleteRows(db, table, table + QStringLiteral(" WHERE (") + criteria + u')',
                       QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE (") + criteria + u')', {},
                       leaseUnits);
            FreeUnitsOfDeletedLeases(db, leaseUnits);
            transaction.commit();
            return true;
        }
        if (const TClientDeleteView *view = MasterDeleteViewOf(table)) {
            // One statement where the client's text runs, as the client role sees the rows: the
            // engine waits for a row another session holds and deletes the row as that session
            // left it when it still meets the criteria, within the client statements' time limit;
            // a row picked that a row names refuses the whole delete.
            TDbTransaction transaction(client);
            const QVariant named = client.scalar(
                client.dialect().deleteThroughViewSql(view->view, SqlNameWithoutBrackets(table), criteria,
                                                      MasterKeyOf(table), ColumnsNamingMasterRows(table)));
            if (named.toLongLong() != 0) {
                d->errorMsg = RecordInUseText();
                return false;
            }
            transaction.commit();
            return true;
        }
        // The whole delete keeps to the client statements' time limit, or nothing is deleted.
        const int limit = ClientStatementLimitMs();
        const QDeadlineTimer deadline = limit > 0 ? QDeadlineTimer(limit) : QDeadlineTimer(QDeadlineTimer::Forever);
        const TSqlDialect &dialect = db.dialect();
        // Each statement of the server's may run for what is left of the limit (a lock waits for
        // the writer that holds the row): past it the engine stops it, and that is the limit.
        const auto keepToTheLimit = [&] {
            // Rounded up: the engine stops it once the deadline has passed.
            const qint64 leftMs = (deadline.remainingTimeNSecs() + 999999) / 1000000;
            const QString sql = limit > 0 ? dialect.transactionStatementLimitSql(int(std::max<qint64>(1, leftMs)))
                                          : QString();
            if (!sql.isEmpty())
                db.exec(sql);
        };
        // The criteria run where the client's text runs, as the client role sees the rows; the
        // server's login checks the rows picked against every rule and deletes them by place and
        // version, each in one statement, the sets going to the engine as parameters as the pick
        // gave them; the delete locks each row as it deletes it. A row another session wrote
        // between the pick and the delete (also while the delete waited for it) is not deleted:
        // the rows are picked again, and what is new is checked and deleted (those deleted stay
        // deleted, and no session writes them any more), until a pick finds only rows this
        // transaction deleted. A writer that keeps changing a few rows makes only those miss a
        // round; past the limit the answer says how many it changed.
        TDbTransaction transaction(db);
        const QString source = dialect.pickedRowsSource(table);
        const QString deleteSql = dialect.deletePickedRowsSql(table);
        qsizetype changed = 0;
        // The transaction's number, once it deleted rows that a pick could find again.
        QString deleter;
        // Rows written meanwhile until the limit are the reason, whichever step it stopped.
        const auto changedUntilTheLimit = [&] {
            if (changed == 0 || !deadline.hasExpired())
                return false;
            d->errorMsg = RowsChangedWhileDeletedText(changed, limit);
            return true;
        };
        try {
            for (;;) {
                if (changedUntilTheLimit())
                    return false;
                TPickedRows picked;
                try {
                    picked = RowsPickedBy(client, table, criteria, deleter);
                } catch (const Exception &) {
                    if (changedUntilTheLimit())
                        return false;
                    throw;
                }
                if (picked.deletedBefore > 0) {
                    keepToTheLimit();
                    picked.deletedBefore -= db.rowsOf(dialect.lockedPickedRowsSql(table, deleter), picked.sets)
                                                .value(0)
                                                .value(0)
                                                .toLongLong();
                }
                if (picked.count == picked.deletedBefore)
                    break;
                CrashPointForTests("delete-record-picked");
                if (changedUntilTheLimit())
                    return false;
                if (deadline.hasExpired())
                    throw Exception(ClientStatementTimeText(limit));
                keepToTheLimit();
                const qsizetype deleted = DeleteRows(db, table, source, deleteSql, picked.sets, leaseUnits);
                if (deleted > 0 && deleter.isEmpty())
                    deleter = db.scalar(dialect.transactionIdSql()).toString();
                if (picked.deletedBefore + deleted >= picked.count)
                    break;
                changed = picked.count - picked.deletedBefore - deleted;
            }
            FreeUnitsOfDeletedLeases(db, leaseUnits);
        } catch (const EDbEngineFailure &) {
            // A server statement the engine stopped at what was left of the limit.
            if (changedUntilTheLimit())
                return false;
            if (!deadline.hasExpired())
                throw;
            d->errorMsg = ClientStatementTimeText(limit);
            return false;
        }
        if (deadline.hasExpired())
            throw Exception(ClientStatementTimeText(limit));
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return false;
    }
}

bool TMethodAdmin::CheckIfTableExist(const QString &TableName)
{
    d->beginCall();
    TDbConnection &db = d->db().connection();
    return db.dialect().tableExists(db, TableName.trimmed());
}

bool TMethodAdmin::GetList(int pList_id, QString &List)
{
    d->beginCall();
    List.clear();
    std::optional<QSqlQuery> query = d->openQuerySet(
        QStringLiteral("GetList"), QStringLiteral("Select * From [ValueListsD] Where List_id=?"), {pList_id});
    if (!query) {
        if (d->errorMsg.isEmpty())
            d->errorMsg = NotOpenText();
        return false;
    }
    try {
        const QSqlRecord record = query->record();
        const int rowId = record.indexOf(QStringLiteral("Row_id"));
        const int rowData = record.indexOf(QStringLiteral("Row_data"));
        if (rowId < 0 || rowData < 0)
            throw Exception(SvrText(TSvrText::RowFieldsNotFound));
        QStringList items;
        while (query->next())
            items.append(query->value(rowId).toString() + u'.' + query->value(rowData).toString());
        List = items.join(u'|');
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        return false;
    }
}

bool TMethodAdmin::DeleteVlaueLists(int pList_id, int pUser_ID, const QString &ProvName)
{
    Q_UNUSED(pUser_ID)
    d->beginCall();
    bool deleted = false;
    try {
        TDbConnection &db = d->db().connection();
        TDbTransaction transaction(db);
        db.exec(QStringLiteral("Delete From [ValueListsD] Where List_id=?"), {pList_id});
        db.exec(QStringLiteral("Delete From [ValueLists] Where List_id=?"), {pList_id});
        transaction.commit();
        deleted = true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error);
        LogLine(QStringLiteral("DeleteVlaueLists:") + d->errorMsg);
    }
    try {
        d->provs.RequeryProvider(ProvName);
    } catch (const std::exception &error) {
        LogLine(QStringLiteral("DeleteVlaueLists:") + ErrorText(error));
    }
    return deleted;
}

bool TMethodAdmin::KillUncompleteTrans(bool IsRightLeft)
{
    d->beginCall();
    const QString none = SvrTextIn(IsRightLeft, TSvrText::NoUncompleteTransactions);
    try {
        if (DCount_1(QStringLiteral("Emp_trans"), QStringLiteral("Check_in <> Check_out")) == 0)
            throw Exception(none);
        d->db().ExecuteSQL(QStringLiteral("Delete From Emp_trans Where Check_in <> Check_out"));
        return true;
    } catch (const std::exception &) {
        d->errorMsg = none;
        return false;
    }
}

bool TMethodAdmin::RunSqlScriptInTransaction(Tx11AdoConnection &connection, const QString &script)
{
    const QString text = StripSqlComments(script);
    if (text.trimmed().isEmpty())
        return true;
    QString current;
    try {
        TDbConnection &db = connection.connection();
        TDbTransaction transaction(db);
        for (const QString &statement : SplitSqlStatements(text)) {
            current = statement;
            db.exec(statement);
        }
        current.clear();
        transaction.commit();
        return true;
    } catch (const std::exception &error) {
        d->errorMsg = ErrorText(error) + kCrLf + current;
        LogLine(QStringLiteral("RunSqlScriptInTransaction:") + d->errorMsg);
        return false;
    }
}
