#include "db/DbRawRows.h"

#include "db/DbConnection.h"

#include <QByteArray>
#include <QSqlDriver>
#include <QSqlResult>
#include <QString>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

class TDbRawRows::TEngine
{
public:
    explicit TEngine(TDbConnection &connection) : m_connection(connection) {}
    virtual ~TEngine() = default;
    virtual bool Usable() const = 0;
    virtual bool Next() = 0;
    virtual int Columns() const = 0;
    virtual TKind Kind(int column) const = 0;
    virtual qint64 Integer(int column) const = 0;
    virtual double Float(int column) const = 0;
    virtual QByteArrayView Text(int column) const = 0;
    virtual QVariant Value(int column) const = 0;

protected:
    // The engine's read of the next row, timed and failed as TDbConnection::nextRow times and
    // fails Qt's.
    void BeginRead() { m_connection.beginRowRead(); }
    void EndRead() { m_connection.endRowRead(); }
    // The server engine's rows of the statement have all come.
    void StreamEnded() { m_connection.markStream(false); }
    [[noreturn]] void Failed(const QString &nativeCode, const QString &engineText)
    {
        m_connection.rowReadFailed(nativeCode, engineText);
    }

private:
    TDbConnection &m_connection;
};

namespace {

// The driver's handle of a query's result, when it is the pointer type named.
template <typename T>
T *ResultHandle(const QSqlQuery &query, const char *typeName, const char *otherName = nullptr)
{
    if (!query.result())
        return nullptr;
    const QVariant handle = query.result()->handle();
    if (qstrcmp(handle.typeName(), typeName) != 0 && (!otherName || qstrcmp(handle.typeName(), otherName) != 0))
        return nullptr;
    return *static_cast<T *const *>(handle.constData());
}

// ---- The file engine ------------------------------------------------------------------------

// The statement Qt's driver prepared and ran: its exec stepped to the first row (and kept a copy
// of it), or to the end and reset the statement. The reader goes on from that first row with
// sqlite3_step; the statement stays the driver's, which finalizes it.
class TSqliteRows final : public TDbRawRows::TEngine
{
public:
    TSqliteRows(TDbConnection &connection, const QSqlQuery &query)
        : TEngine(connection),
          m_statement(ResultHandle<sqlite3_stmt>(query, "sqlite3_stmt*"))
    {}

    bool Usable() const override { return m_statement != nullptr; }

    bool Next() override
    {
        if (m_done)
            return false;
        if (m_first) {
            m_first = false;
            // A statement that ran to its end was reset: stepping it again would run it again.
            m_done = !sqlite3_stmt_busy(m_statement) || sqlite3_data_count(m_statement) == 0;
            return !m_done;
        }
        BeginRead();
        const int code = sqlite3_step(m_statement);
        EndRead();
        if (code == SQLITE_ROW)
            return true;
        m_done = true;
        if (code == SQLITE_DONE)
            return false;
        Failed(QString::number(code), QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement))));
    }

    int Columns() const override { return sqlite3_column_count(m_statement); }

    TDbRawRows::TKind Kind(int column) const override
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_NULL:
            return TDbRawRows::NullValue;
        case SQLITE_INTEGER:
            return TDbRawRows::IntegerValue;
        case SQLITE_FLOAT:
            return TDbRawRows::FloatValue;
        case SQLITE_TEXT:
            return TDbRawRows::TextValue;
        default:
            return TDbRawRows::OtherValue;
        }
    }

    qint64 Integer(int column) const override { return sqlite3_column_int64(m_statement, column); }
    double Float(int column) const override { return sqlite3_column_double(m_statement, column); }

    QByteArrayView Text(int column) const override
    {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
        return QByteArrayView(text, sqlite3_column_bytes(m_statement, column));
    }

    // As Qt's driver reads the engine's values.
    QVariant Value(int column) const override
    {
        switch (sqlite3_column_type(m_statement, column)) {
        case SQLITE_NULL:
            return QVariant();
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(m_statement, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(m_statement, column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_statement, column)),
                                       sqlite3_column_bytes(m_statement, column)));
        default:
            return QVariant(QString::fromUtf8(Text(column)));
        }
    }

private:
    sqlite3_stmt *m_statement;
    bool m_first = true;
    bool m_done = false;
};

// ---- The server engine ------------------------------------------------------------------------

// The types of columns the reader knows (pg_type's numbers); a result with a column of another
// type is read through Qt's driver.
enum : Oid {
    kBool = 16,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kFloat4 = 700,
    kFloat8 = 701,
    kBpchar = 1042,
    kVarchar = 1043,
    kNumeric = 1700,
};

TDbRawRows::TKind KindOfType(Oid type)
{
    switch (type) {
    case kInt2:
    case kInt4:
    case kInt8:
        return TDbRawRows::IntegerValue;
    case kFloat4:
    case kFloat8:
        return TDbRawRows::FloatValue;
    case kName:
    case kText:
    case kBpchar:
    case kVarchar:
        return TDbRawRows::TextValue;
    case kBool:
    case kNumeric:
        return TDbRawRows::OtherValue;
    default:
        return TDbRawRows::NullValue; // not known
    }
}

// The rows of the result Qt's driver holds: all of them (a query read whole), or, streamed, the
// first row; the rows after it are taken from the connection a result at a time (PQgetResult in
// the single-row mode the driver set), and each is freed when the next comes. The driver's own
// result stays its own; what the reader leaves of a stream (none: it reads to the end, also
// after an error) the driver would drain.
class TPostgresRows final : public TDbRawRows::TEngine
{
public:
    TPostgresRows(TDbConnection &connection, const QSqlQuery &query)
        : TEngine(connection),
          m_result(ResultHandle<PGresult>(query, "pg_result*", "PGresult*")),
          m_connection(ConnectionOf(connection))
    {
        if (!m_result || !m_connection)
            return;
        const ExecStatusType status = PQresultStatus(m_result);
        if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK)
            return;
        m_streamed = status == PGRES_SINGLE_TUPLE;
        const int columns = PQnfields(m_result);
        m_kinds.reserve(size_t(columns));
        for (int i = 0; i < columns; ++i) {
            const TDbRawRows::TKind kind = KindOfType(PQftype(m_result, i));
            if (kind == TDbRawRows::NullValue || PQfformat(m_result, i) != 0)
                return;
            m_kinds.push_back(kind);
        }
        m_usable = true;
    }

    ~TPostgresRows() override
    {
        if (m_owned)
            PQclear(m_result);
    }

    bool Usable() const override { return m_usable; }

    bool Next() override
    {
        if (m_done)
            return false;
        if (++m_row < PQntuples(m_result))
            return true;
        if (!m_streamed) {
            m_done = true;
            return false;
        }
        Release();
        for (;;) {
            BeginRead();
            PGresult *next = PQgetResult(m_connection);
            EndRead();
            if (!next) {
                m_done = true;
                StreamEnded();
                return false;
            }
            const ExecStatusType status = PQresultStatus(next);
            if (status == PGRES_SINGLE_TUPLE) {
                m_result = next;
                m_owned = true;
                m_row = 0;
                return true;
            }
            if (status == PGRES_TUPLES_OK) {
                PQclear(next); // the end of the rows; the stream's end follows
                continue;
            }
            const QString code = QString::fromLatin1(PQresultErrorField(next, PG_DIAG_SQLSTATE));
            const QString text = QString::fromUtf8(PQresultErrorMessage(next)).trimmed();
            PQclear(next);
            while (PGresult *rest = PQgetResult(m_connection))
                PQclear(rest);
            m_done = true;
            Failed(code, text);
        }
    }

    int Columns() const override { return int(m_kinds.size()); }

    TDbRawRows::TKind Kind(int column) const override
    {
        return PQgetisnull(m_result, m_row, column) ? TDbRawRows::NullValue : m_kinds[size_t(column)];
    }

    qint64 Integer(int column) const override
    {
        const QByteArrayView text = Text(column);
        qint64 value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

    double Float(int column) const override
    {
        const QByteArrayView text = Text(column);
        // The engine's "Infinity" and "NaN" as Qt's driver reads them.
        if (text == "Infinity")
            return std::numeric_limits<double>::infinity();
        if (text == "-Infinity")
            return -std::numeric_limits<double>::infinity();
        double value = std::numeric_limits<double>::quiet_NaN();
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    }

    QByteArrayView Text(int column) const override
    {
        return QByteArrayView(PQgetvalue(m_result, m_row, column), PQgetlength(m_result, m_row, column));
    }

    // As Qt's driver reads the engine's values (the connection's decimals kept as their text).
    QVariant Value(int column) const override
    {
        if (PQgetisnull(m_result, m_row, column))
            return QVariant();
        switch (PQftype(m_result, column)) {
        case kBool:
            return QVariant(Text(column).startsWith('t'));
        case kInt2:
        case kInt4:
            return QVariant(int(Integer(column)));
        case kInt8:
            return QVariant(Integer(column));
        case kFloat4:
        case kFloat8:
            return QVariant(Float(column));
        case kNumeric:
            return QVariant(QString::fromLatin1(Text(column)));
        default:
            return QVariant(QString::fromUtf8(Text(column)));
        }
    }

private:
    static PGconn *ConnectionOf(const TDbConnection &connection)
    {
        // The driver registers the pointer under the structure's own name.
        const QVariant handle = connection.database().driver()->handle();
        const bool named = qstrcmp(handle.typeName(), "pg_conn*") == 0 || qstrcmp(handle.typeName(), "PGconn*") == 0;
        return named ? *static_cast<PGconn *const *>(handle.constData()) : nullptr;
    }

    void Release()
    {
        if (m_owned)
            PQclear(m_result);
        m_owned = false;
    }

    PGresult *m_result;
    PGconn *m_connection;
    std::vector<TDbRawRows::TKind> m_kinds;
    int m_row = -1;
    bool m_streamed = false;
    bool m_owned = false;
    bool m_usable = false;
    bool m_done = false;
};

} // namespace

TDbRawRows::TDbRawRows(TDbConnection &connection, QSqlQuery &query)
{
    if (!query.isActive() || !query.isSelect() || query.at() != QSql::BeforeFirstRow)
        return;
    if (connection.engine() == DbEngine::Sqlite)
        m_engine = std::make_unique<TSqliteRows>(connection, query);
    else
        m_engine = std::make_unique<TPostgresRows>(connection, query);
    if (!m_engine->Usable())
        m_engine.reset();
}

TDbRawRows::~TDbRawRows() = default;

bool TDbRawRows::Usable() const
{
    return m_engine != nullptr;
}

bool TDbRawRows::Next()
{
    return m_engine->Next();
}

int TDbRawRows::Columns() const
{
    return m_engine->Columns();
}

TDbRawRows::TKind TDbRawRows::Kind(int column) const
{
    return m_engine->Kind(column);
}

qint64 TDbRawRows::Integer(int column) const
{
    return m_engine->Integer(column);
}

double TDbRawRows::Float(int column) const
{
    return m_engine->Float(column);
}

QByteArrayView TDbRawRows::Text(int column) const
{
    return m_engine->Text(column);
}

QVariant TDbRawRows::Value(int column) const
{
    return m_engine->Value(column);
}
