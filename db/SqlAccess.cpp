#include "db/SqlAccess.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/SqlFailure.h"
#include "db/SqlText.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

QString RefusedText(const QString &what)
{
    return SvrText(TSvrText::AClientStatementMayNotUse, what);
}

QString UncheckedText(const QString &reason)
{
    return SvrText(TSvrText::TheClientStatementCouldNotBe, reason);
}

// A name of letters, digits and "_" that does not start with a digit.
bool IsPlainName(const QString &name)
{
    if (name.isEmpty() || name.front().isDigit())
        return false;
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.isLetterOrNumber() || c == u'_'; });
}

bool IsEngineTable(const char *name)
{
    return name && qstrnicmp(name, "sqlite_", 7) == 0;
}

// The statement kinds a client may not use, by authorizer action; nullptr for the others.
const char *RefusedAction(int action)
{
    switch (action) {
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return "transaction control";
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return "ATTACH/DETACH";
    case SQLITE_PRAGMA:
        return "PRAGMA";
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
    case SQLITE_READ:
    case SQLITE_SELECT:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return nullptr;
    default:
        return "schema statements";
    }
}

} // namespace

struct TSqlAccessClassifier::Private
{
    std::shared_ptr<const TSqlSchemaCopy> copy;
    sqlite3 *db = nullptr;
    TTableColumns otherTables;
    // The tables learnt from the catalogue, as they were then.
    QStringList learntTables;
    // What the statement being prepared does, and the first thing refused.
    QList<TSqlAccess> accesses;
    QString refused;

    static int Authorize(void *data, int action, const char *first, const char *second, const char *, const char *)
    {
        return static_cast<Private *>(data)->authorize(action, first, second);
    }

    int authorize(int action, const char *first, const char *second)
    {
        if (const char *kind = RefusedAction(action)) {
            refuse(QString::fromLatin1(kind));
            return SQLITE_DENY;
        }
        if (action == SQLITE_FUNCTION && second && qstricmp(second, "load_extension") == 0) {
            refuse(QStringLiteral("load_extension"));
            return SQLITE_DENY;
        }
        TSqlAccess access;
        switch (action) {
        case SQLITE_READ:
            access = {TSqlAccessKind::Read, QString::fromUtf8(first), QString::fromUtf8(second)};
            break;
        case SQLITE_UPDATE:
            access = {TSqlAccessKind::Update, QString::fromUtf8(first), QString::fromUtf8(second)};
            break;
        case SQLITE_INSERT:
            access = {TSqlAccessKind::Insert, QString::fromUtf8(first), QString()};
            break;
        case SQLITE_DELETE:
            access = {TSqlAccessKind::Delete, QString::fromUtf8(first), QString()};
            break;
        default:
            return SQLITE_OK;
        }
        if (IsEngineTable(first)) {
            refuse(QString::fromUtf8(first));
            return SQLITE_DENY;
        }
        if (!accesses.contains(access))
            accesses.append(access);
        return SQLITE_OK;
    }

    void refuse(const QString &what)
    {
        if (refused.isEmpty())
            refused = what;
    }

    // Stops a statement run on the copy after a while (a recursive one could run for ever).
    static int Progress(void *steps) { return ++*static_cast<int *>(steps) > 1000 ? 1 : 0; }

    void run(const QString &sql)
    {
        char *message = nullptr;
        if (const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message); rc != SQLITE_OK) {
            const QString text = QString::fromUtf8(message);
            sqlite3_free(message);
            RaiseEngineFailure(SqliteFailureText(rc, text), text, sql);
        }
    }

    // Adds a table the schema does not have from the catalogue; false when there is none.
    bool learnTable(const QString &name)
    {
        if (!otherTables || !IsPlainName(name))
            return false;
        const QStringList columns = otherTables(name);
        QStringList quoted;
        for (const QString &column : columns) {
            if (!IsPlainName(column))
                return false;
            quoted.append(u'"' + column + u'"');
        }
        if (quoted.isEmpty())
            return false;
        sqlite3_set_authorizer(db, nullptr, nullptr);
        run(QStringLiteral("CREATE TEMP TABLE \"%1\" (%2)").arg(name, quoted.join(QStringLiteral(", "))));
        learntTables.append(name);
        return true;
    }

    // Forgets the tables learnt from the catalogue (their columns may have changed since); false
    // when there were none.
    bool forgetLearntTables()
    {
        if (learntTables.isEmpty())
            return false;
        sqlite3_set_authorizer(db, nullptr, nullptr);
        for (const QString &name : std::as_const(learntTables))
            run(QStringLiteral("DROP TABLE temp.\"%1\"").arg(name));
        learntTables.clear();
        return true;
    }
};

TSqlAccessClassifier::TSqlAccessClassifier(const TDbSchema &schema, TTableColumns otherTables)
    : TSqlAccessClassifier(
        [&schema] {
            try {
                return std::make_shared<const TSqlSchemaCopy>(schema);
            } catch (const Exception &error) {
                throw Exception(UncheckedText(error.message()));
            }
        }(),
        std::move(otherTables))
{}

TSqlAccessClassifier::TSqlAccessClassifier(std::shared_ptr<const TSqlSchemaCopy> copy, TTableColumns otherTables)
    : d(std::make_unique<Private>())
{
    d->copy = std::move(copy);
    d->otherTables = std::move(otherTables);
    try {
        d->db = d->copy->connect();
    } catch (const Exception &error) {
        throw Exception(UncheckedText(error.message()));
    }
}

TSqlAccessClassifier::~TSqlAccessClassifier()
{
    // The connection goes to the next classifier without the tables this one learnt.
    try {
        d->forgetLearntTables();
    } catch (const Exception &) {
        sqlite3_close(d->db);
        return;
    }
    d->copy->giveBack(d->db);
}

const std::shared_ptr<const TSqlSchemaCopy> &TSqlAccessClassifier::schemaCopy() const
{
    return d->copy;
}

QStringList TSqlAccessClassifier::insertedValues(const QString &statement, const QString &table,
                                                 const QStringList &columns)
{
    if (!IsPlainName(table))
        throw Exception(UncheckedText(table));
    QStringList tests;
    for (const QString &column : columns) {
        if (!IsPlainName(column))
            throw Exception(UncheckedText(column));
        tests.append(QStringLiteral("SELECT '%1' WHERE NEW.\"%1\" IS NOT NULL AND NEW.\"%1\" <> 0").arg(column));
    }
    if (tests.isEmpty())
        return {};
    // The probe's rows go into the shared tables until they are undone.
    const std::lock_guard<std::mutex> probing(d->copy->writeLock());
    d->run(QStringLiteral("SAVEPOINT probe"));
    QStringList given;
    try {
        d->run(QStringLiteral("CREATE TEMP TABLE given (name text)"));
        d->run(QStringLiteral("CREATE TEMP TRIGGER given_values BEFORE INSERT ON main.\"%1\" BEGIN "
                              "INSERT INTO given %2; END")
                   .arg(table, tests.join(QStringLiteral(" UNION "))));
        int steps = 0;
        sqlite3_progress_handler(d->db, 1000, &Private::Progress, &steps);
        try {
            d->run(statement);
        } catch (...) {
            sqlite3_progress_handler(d->db, 0, nullptr, nullptr);
            throw;
        }
        sqlite3_progress_handler(d->db, 0, nullptr, nullptr);
        sqlite3_stmt *query = nullptr;
        sqlite3_prepare_v2(d->db, "SELECT DISTINCT name FROM given", -1, &query, nullptr);
        while (query && sqlite3_step(query) == SQLITE_ROW)
            given.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(query, 0))));
        sqlite3_finalize(query);
    } catch (...) {
        d->run(QStringLiteral("ROLLBACK TO probe"));
        d->run(QStringLiteral("RELEASE probe"));
        throw;
    }
    d->run(QStringLiteral("ROLLBACK TO probe"));
    d->run(QStringLiteral("RELEASE probe"));
    return given;
}

QList<TSqlAccess> TSqlAccessClassifier::classify(const QString &statement)
{
    if (SplitSqlStatements(statement).size() > 1)
        throw Exception(UncheckedText(SvrText(TSvrText::SqlReasonMoreStatements)));
    const QByteArray text = statement.toUtf8();
    QStringList learnt;
    bool forgotten = false;
    for (;;) {
        d->accesses.clear();
        d->refused.clear();
        sqlite3_set_authorizer(d->db, &Private::Authorize, d.get());
        sqlite3_stmt *prepared = nullptr;
        const char *tail = nullptr;
        const int rc = sqlite3_prepare_v2(d->db, text.constData(), int(text.size()), &prepared, &tail);
        sqlite3_finalize(prepared);
        sqlite3_set_authorizer(d->db, nullptr, nullptr);
        if (!d->refused.isEmpty())
            throw Exception(RefusedText(d->refused));
        if (rc == SQLITE_OK) {
            if (tail && !SplitSqlStatements(StripSqlComments(QString::fromUtf8(tail))).isEmpty())
                throw Exception(UncheckedText(SvrText(TSvrText::SqlReasonMoreStatements)));
            return d->accesses;
        }
        const QString error = QString::fromUtf8(sqlite3_errmsg(d->db));
        static const QString noTable = QStringLiteral("no such table: ");
        if (error.startsWith(noTable)) {
            QString name = error.mid(noTable.size()).trimmed();
            if (name.startsWith(QStringLiteral("main."), Qt::CaseInsensitive))
                name = name.mid(5);
            if (!learnt.contains(name, Qt::CaseInsensitive) && d->learnTable(name)) {
                learnt.append(name);
                continue;
            }
        } else if (!forgotten && d->forgetLearntTables()) {
            // A user table may have changed since it was learnt: learn it again, once.
            forgotten = true;
            learnt.clear();
            continue;
        }
        RaiseEngineFailure(SqliteFailureText(rc, error), error, statement);
    }
}
