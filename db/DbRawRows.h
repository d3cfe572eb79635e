#pragma once

// The rows of a query of TDbConnection::execStreamed read through the engine's own interface
// (the file engine's statement, the server engine's results as they come) instead of Qt's
// driver: a value is read as the engine holds it (a whole number, a fraction, the bytes of a
// UTF-8 text) without a QVariant or a QString of it, for a caller that writes the values out
// as they come. The query stays under its connection's watch as nextRow keeps it: its time
// limit (the time the caller spends on a row given back), the stop of the process's statements,
// and a read the engine could not finish raises Exception, never fewer rows.
//
//   TDbRawRows rows(connection, query);
//   if (rows.Usable())
//       while (rows.Next())
//           ... rows.Kind(i), rows.Integer(i), rows.Text(i), rows.Value(i) ...
//
// Once Next was called, the query's rows are the reader's: the query is not read further.

#include <QByteArrayView>
#include <QSqlQuery>
#include <QVariant>

#include <memory>

class TDbConnection;

class TDbRawRows
{
public:
    // How the engine holds a value of the current row.
    enum TKind : quint8 {
        NullValue,
        IntegerValue, // a whole number: Integer()
        FloatValue, // a fraction: Float()
        TextValue, // a UTF-8 text: Text()
        OtherValue, // anything else (a number in the server engine's decimal form, a date, bytes): Value()
    };

    TDbRawRows(TDbConnection &connection, QSqlQuery &query);
    ~TDbRawRows();
    TDbRawRows(const TDbRawRows &) = delete;
    TDbRawRows &operator=(const TDbRawRows &) = delete;

    // False when the rows cannot be read this way (a query of another kind, a column of a type
    // the reader does not know): the query is then read as before, through Qt's driver.
    bool Usable() const;
    // The next row (the first at the first call); false after the last one. Throws as
    // TDbConnection::nextRow does.
    bool Next();

    int Columns() const;
    TKind Kind(int column) const;
    qint64 Integer(int column) const;
    double Float(int column) const;
    // The text's bytes, valid until the next Next.
    QByteArrayView Text(int column) const;
    // The value as Qt's driver would have given it (any kind).
    QVariant Value(int column) const;

    class TEngine;

private:
    std::unique_ptr<TEngine> m_engine;
};
