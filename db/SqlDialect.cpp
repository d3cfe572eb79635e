#include "db/SqlDialect.h"
#include "db/SqlDialect_p.h"

#include "db/DbConnection.h"
#include "db/PostgresDialect.h"
#include "db/SqliteDialect.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

bool TSqlDialect::tableExists(TDbConnection &connection, const QString &table) const
{
    return tableNames(connection).contains(table, Qt::CaseInsensitive);
}

bool TSqlDialect::columnExists(TDbConnection &connection, const QString &table, const QString &column) const
{
    for (const TDbColumnInfo &info : columns(connection, table)) {
        if (info.name.compare(column, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const TSqlDialect &DialectFor(DbEngine engine)
{
    static const TSqliteDialect sqlite;
    static const TPostgresDialect postgres;
    if (engine == DbEngine::Postgres)
        return postgres;
    return sqlite;
}

QString DatabaseKey(const TDbParams &database)
{
    // The server keeps its names in lower case.
    const QString file = DialectFor(database.engine).databaseFilePath(database);
    if (!file.isEmpty())
        return QStringLiteral("file:") + QFileInfo(file).absoluteFilePath();
    return QStringLiteral("server:%1:%2/%3")
        .arg(database.host.toLower())
        .arg(database.port)
        .arg(database.databaseName.toLower());
}

Money MoneyFromDbValue(const QVariant &value)
{
    if (value.isNull())
        return Money();
    if (value.typeId() == qMetaTypeId<Money>())
        return value.value<Money>();
    try {
        switch (value.typeId()) {
        case QMetaType::Double:
        case QMetaType::Float:
            return Money::fromDouble(value.toDouble());
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Short:
            return Money(value.toLongLong());
        default:
            break;
        }
    } catch (const std::exception &) {
        throw Exception(SvrText(TSvrText::AmountCannotBeRead, value.toString()));
    }
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return Money();
    bool ok = false;
    const Money money = Money::fromString(text, &ok);
    if (!ok)
        throw Exception(SvrText(TSvrText::AmountCannotBeRead, text));
    return money;
}

void RequireValidDatabaseName(const QString &name)
{
    const QString error = DatabaseNameError(name);
    if (!error.isEmpty())
        throw Exception(error);
}

void ThrowDatabaseExists(const QString &name)
{
    throw Exception(SvrText(TSvrText::TheDatabaseAlreadyExists, name));
}

QString NormalizedIndexKey(const QString &key)
{
    QString result;
    for (const QChar c : key) {
        if (!c.isSpace())
            result += c.toLower();
    }
    return result;
}

void SortIndexesByName(QList<TDbIndexInfo> &indexes)
{
    std::sort(indexes.begin(), indexes.end(),
              [](const TDbIndexInfo &a, const TDbIndexInfo &b) { return a.name.toLower() < b.name.toLower(); });
}

int DeclaredTextLength(const TDbColumnInfo &column)
{
    static const QRegularExpression varchar(QStringLiteral("^varchar\\((\\d+)\\)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = varchar.match(column.type);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString TextTooLongText(const QString &column, int length)
{
    return SvrText(TSvrText::TheTextIsTooLongFor, column, length);
}

QHash<QString, int> DeclaredTextLengths(TDbConnection &connection, const QString &table)
{
    return connection.catalogue().textLengths(table);
}

void RequireTextFits(const QString &column, int length, const QString &text)
{
    if (length > 0 && text.toUcs4().size() > length) // characters, as the engines count
        throw Exception(TextTooLongText(column, length));
}

void RequireStorableText(const QString &column, const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            throw Exception(SvrText(TSvrText::TheTextForHoldsANul, column));
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            throw Exception(SvrText(TSvrText::TheTextForIsNotUnicode, column));
    }
}

void RequireTextsFit(TDbConnection &connection, const QString &table, const QList<QPair<QString, QString>> &texts)
{
    const QHash<QString, int> lengths = DeclaredTextLengths(connection, table);
    for (const auto &[column, text] : texts)
        RequireTextFits(column, lengths.value(column.toLower()), text);
}
