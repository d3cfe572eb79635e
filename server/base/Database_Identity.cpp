/*
 * Keeps a database's identity in one Settings row and computes 16-digit names by hashing. Reads go
 * through StoredDatabaseIdentity, which refuses a malformed value, and WriteDatabaseIdentity
 * checks the form before it writes. EnsureDatabaseIdentity reads, writes only where nothing is
 * stored, then reads again, so its result is what the table holds and not what this session made.
 */
#include "server/base/Database_Identity.h"

#include "core/Common_Types_Setup.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "server/base/Pellix11_AdoDB.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>

namespace {

const QString kRowName = QStringLiteral("Database_identity");

// Eight bytes of the hash give 16 lower-case hexadecimal digits, so the result has the form
// IsDatabaseIdentity accepts.
QString Digits(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(8).toHex());
}

} // namespace

bool IsDatabaseIdentity(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{16}$"));
    return pattern.match(text).hasMatch();
}

QString NewDatabaseIdentity()
{
    const quint64 value = QRandomGenerator::system()->generate64();
    // The zero padding keeps the length fixed: 255 becomes "00000000000000ff". Without it a small
    // value would give a shorter text that IsDatabaseIdentity refuses.
    return QStringLiteral("%1").arg(value, 16, 16, QLatin1Char('0'));
}

QString DerivedDatabaseIdentity(const QString &identity, const QString &databaseName)
{
    // The name is trimmed and lower-cased first, so " Main" and "main" give the same digits. The
    // identity goes in as it is.
    return Digits((identity + u'/' + databaseName.trimmed().toLower()).toUtf8());
}

QString EarlierDatabaseDigits(const TDbParams &database)
{
    return Digits(DatabaseKey(database).toUtf8());
}

QString StoredDatabaseIdentity(TDbConnection &db)
{
    QSqlQuery row = db.exec(QStringLiteral("SELECT Setting_value FROM Settings WHERE Setting_id = ?"),
                            {SettingId::DatabaseIdentity});
    // A missing row, a NULL and a blank value all come out as empty, which callers read as "no
    // identity yet".
    const QString stored = row.next() ? row.value(0).toString().trimmed() : QString();
    if (!stored.isEmpty() && !IsDatabaseIdentity(stored))
        throw Exception(SvrText(TSvrText::TheDatabasesIdentityInItsSettings, stored));
    return stored;
}

QString EnsureDatabaseIdentity(TDbConnection &db)
{
    QString identity = StoredDatabaseIdentity(db);
    if (!identity.isEmpty())
        return identity;
    const QString made = NewDatabaseIdentity();
    try {
        // An empty row is filled; a missing one is made unless another session made it meanwhile.
        const int filled = db.exec(QStringLiteral("UPDATE Settings SET Setting_value = ? WHERE Setting_id = ? AND "
                                                  "(Setting_value IS NULL OR Setting_value = '')"),
                                   {made, SettingId::DatabaseIdentity})
                               .numRowsAffected();
        // No row changed means the row is missing or another session has just filled it; NOT
        // EXISTS keeps the insert from adding a second row in the latter case.
        if (filled == 0)
            db.exec(QStringLiteral("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) SELECT ?, ?, ? "
                                   "WHERE NOT EXISTS (SELECT 1 FROM Settings WHERE Setting_id = ?)"),
                    {SettingId::DatabaseIdentity, kRowName, made, SettingId::DatabaseIdentity});
    } catch (const Exception &) {
        // Outside a transaction the error is dropped, because the read below decides whether an
        // identity is there after all. Inside one it goes on to the caller, whose transaction it
        // concerns.
        if (db.inTransaction())
            throw;
    }
    identity = StoredDatabaseIdentity(db);
    if (identity.isEmpty())
        throw Exception(SvrText(TSvrText::TheDatabasesIdentityCouldNotBe));
    return identity;
}

QString EnsureDatabaseIdentity(Tx11AdoConnection &connection)
{
    return EnsureDatabaseIdentity(connection.connection());
}

void WriteDatabaseIdentity(TDbConnection &db, const QString &identity)
{
    if (!IsDatabaseIdentity(identity))
        throw Exception(SvrText(TSvrText::NotADatabaseIdentity, identity));
    // An update that touches no row shows that the row is missing, so it is inserted.
    if (db.exec(QStringLiteral("UPDATE Settings SET Setting_value = ? WHERE Setting_id = ?"),
                {identity, SettingId::DatabaseIdentity})
            .numRowsAffected()
        == 0)
        db.exec(QStringLiteral("INSERT INTO Settings (Setting_id, Setting_name, Setting_value) VALUES (?, ?, ?)"),
                {SettingId::DatabaseIdentity, kRowName, identity});
}
