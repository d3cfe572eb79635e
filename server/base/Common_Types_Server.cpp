/*
 * Reads and writes the connection settings of the server and its databases, and holds small
 * helpers for names, folders, sizes and fields. A database's settings come from the Host entry of
 * the program's settings file or else from the database's own section of Database.ini; the
 * server's own defaults lie in the Port section. Server names and logins are kept there as letter
 * pairs, and both save functions restrict the file to its owner before they write to it. The
 * process also shares one copy of the current settings, behind a mutex, and an atomic standalone
 * flag.
 */
#include "server/base/Common_Types_Server.h"

#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Texts.h"
#include "data/Field.h"
#include "db/DbConnection.h"
#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "server/base/Pellix11_AdoDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <atomic>
#include <cmath>
#include <mutex>
#include <optional>

namespace {

const QString kPort = QStringLiteral("Port");
const QString kConnection = QStringLiteral("Connection");
const QString kNoHost = QStringLiteral("***");

// No stored value can hold a line break, so this default tells a missing key from an empty one.
const QString kMissing = QStringLiteral("\n");

// ReadHostSettings needs the difference between an absent key and an empty one: an absent user
// name takes the default login, while an empty one is used as it stands.
std::optional<QString> IniText(const QString &fileName, const QString &section, const QString &key)
{
    const QString text = ReadIniFile(fileName, section, key, kMissing).toString();
    if (text == kMissing)
        return std::nullopt;
    return text;
}

QString IniString(const QString &fileName, const QString &section, const QString &key)
{
    return ReadIniFile(fileName, section, key).toString();
}

int IniInt(const QString &fileName, const QString &section, const QString &key, int defaultValue)
{
    // The whole trimmed text must be a number: " 2 " gives 2, while an empty text or "2x" gives
    // the default.
    bool ok = false;
    const int value = IniString(fileName, section, key).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

QString IniDecoded(const QString &fileName, const QString &section, const QString &key)
{
    return LetterPairDecode(IniString(fileName, section, key));
}

// Numbers other than 1 and 2 give etNone. The functions that read settings test only for
// etSQLServer, so etNone is then handled like a database of files.
TMMDBEnginType EngineOf(int number)
{
    switch (number) {
    case 1:
        return etAccess;
    case 2:
        return etSQLServer;
    default:
        return etNone;
    }
}

TMMDBConnectionType ConnectionTypeOf(int number)
{
    // The range is checked before the cast, so that a number from a hand-edited file cannot become
    // a value outside the enumeration.
    return number >= dbctNone && number <= dbctServer ? TMMDBConnectionType(number) : dbctClient;
}

QString WithTrailingSeparator(const QString &folder)
{
    // An empty folder stays empty: with a separator added it would name the root of the file
    // system.
    if (folder.isEmpty() || folder.endsWith(u'/') || folder.endsWith(u'\\'))
        return folder;
    return folder + u'/';
}

QString DefaultDataPath()
{
    return AppPaths().AppPath + QStringLiteral("DBs/");
}

// What "DataPath" is written as: relative to the program folder when it lies there.
QString StoredDataPath(const QString &dataPath)
{
    return ProgramRelativePath(dataPath.isEmpty() ? DefaultDataPath() : WithTrailingSeparator(dataPath));
}

void ReadHostSettings(TMMConnectionSettings &settings, const QString &host)
{
    const QString ini = AppPaths().IniFileName;
    settings.EngineType = etSQLServer;
    settings.ConnectionType = dbctServer;
    settings.Persist_Security_Info = false;
    settings.ServerName = host;
    // The database name comes from the settings file here; the name given to ReadDBSettings is not
    // used when a host is set.
    settings.DatabaseNAme = IniString(ini, kConnection, QStringLiteral("Data source"));
    const std::optional<QString> user = IniText(ini, kConnection, QStringLiteral("User name"));
    const std::optional<QString> password = IniText(ini, kConnection, QStringLiteral("Password"));
    settings.SQLUsr = user ? LetterPairDecode(*user) : DefaultDbServerLogin();
    settings.SQlpasswrd = password ? LetterPairDecode(*password) : DefaultDbServerLogin();
}

// Sets only the fields that belong to the engine found. For a database of files, the server name
// and login keep whatever the object held before.
void ReadDatabaseIniSection(TMMConnectionSettings &settings, const QString &name)
{
    const QString file = DatabaseIniFileName();
    settings.DatabaseNAme = name;
    settings.Description = IniString(file, name, QStringLiteral("Description"));
    // A section without a usable Engine number counts as 1, an Access database.
    settings.EngineType = EngineOf(IniInt(file, name, QStringLiteral("Engine"), 1));
    if (settings.EngineType == etSQLServer) {
        settings.ConnectionType = ConnectionTypeOf(IniInt(file, name, QStringLiteral("ConnectionType"), 1));
        const QString persist = IniString(file, name, QStringLiteral("Persist_Security_Info"));
        // VarAsBool accepts only 1 and "true". The second test adds every other number that is not
        // zero: "-1" fails the first and passes the second.
        settings.Persist_Security_Info = VarAsBool(persist) || persist.trimmed().toInt() != 0;
        settings.ServerName = IniDecoded(file, name, QStringLiteral("ServerName"));
        settings.SQLUsr = IniDecoded(file, name, QStringLiteral("SQLUsr"));
        settings.SQlpasswrd = IniDecoded(file, name, QStringLiteral("password"));
    } else {
        // One folder of database files for the start, its backup and the sessions.
        settings.DataPath = ServerDataPath(name);
    }
}

std::atomic<bool> &standaloneFlag()
{
    // Made at first use, so that it does not matter in which order the program's static objects
    // are set up.
    static std::atomic<bool> flag{false};
    return flag;
}

std::mutex &currentSettingsLock()
{
    static std::mutex mutex;
    return mutex;
}

// Hands out the shared object itself: hold currentSettingsLock() for as long as the reference is
// used.
TMMConnectionSettings &currentSettings()
{
    static TMMConnectionSettings settings;
    return settings;
}

QString GroupedWholeNumber(double value)
{
    // Rounds a half to the even number under the default rounding mode.
    const auto whole = static_cast<qlonglong>(std::nearbyint(value));
    // The locale is fixed so that the text does not depend on the server's regional settings:
    // 1234567 gives "1,234,567".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(whole);
}

bool IsKeptNameChar(char16_t c)
{
    if (c < 128)
        return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    // Arabic letters and the multiplication sign are kept. The second range starts with the
    // tatweel, which NormalizeArabicName removes later, and ends before the vowel marks, which are
    // dropped here, as are spaces, punctuation and Arabic digits.
    return (c >= 0x0621 && c <= 0x063A) || (c >= 0x0640 && c <= 0x064A) || c == 0x00D7;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection settings
// ---------------------------------------------------------------------------------------------

QString DatabaseIniFileName()
{
    return AppPaths().AppPath + QStringLiteral("Database.ini");
}

QString DefaultDbServerLogin()
{
    return ReadIni(kConnection, QStringLiteral("DefaultLogin"), QStringLiteral("sa")).toString();
}

QString DefaultAdminPassword()
{
    return ReadIni(kPort, QStringLiteral("DefaultAdminPass"), QStringLiteral("123")).toString();
}

bool VarAsBool(const QVariant &value)
{
    const QString text = value.toString();
    bool ok = false;
    const int number = text.toInt(&ok);
    // A number is true only when it is 1, so "2" and "-1" are false. A boolean value arrives here
    // as the text "true" or "false" and is settled by the comparison below.
    if (ok)
        return number == 1;
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

// The functions that read settings fill only part of the fields, so an object used for a second
// database keeps values of the first unless this is called in between.
void TMMConnectionSettings::InitConn()
{
    DatabaseNAme.clear();
    Description.clear();
    DataPath.clear();
    ServerName.clear();
    SQLUsr.clear();
    SQlpasswrd.clear();
    EngineType = etNone;
    ConnectionType = dbctNone;
    Persist_Security_Info = false;
    AdminGroupName = QStringLiteral("Administratorالادارة");
    AdminUserName = QStringLiteral("Admin");
    AdminUserPass = DefaultAdminPassword();
}

QString TMMConnectionSettings::ReadDatasourceDBSettings() const
{
    const QString fromSettings = ReadIni(QStringLiteral("Settings"), QStringLiteral("DataSource")).toString();
    // The Settings section goes before the Connection section; an empty entry there counts as
    // none.
    if (!fromSettings.isEmpty())
        return fromSettings;
    return ReadIni(kConnection, QStringLiteral("DataSource")).toString();
}

bool TMMConnectionSettings::ReadDBSettings(const QString &databaseName, QString *error)
{
    const QString host = ReadIni(kConnection, QStringLiteral("Host"), kNoHost).toString();
    // A host set for the program goes before Database.ini, whatever database is asked for.
    if (host != kNoHost) {
        ReadHostSettings(*this, host);
        return true;
    }
    if (IniFileHasSection(DatabaseIniFileName(), databaseName)) {
        ReadDatabaseIniSection(*this, databaseName);
        return true;
    }
    const QString message = SvrText(TSvrText::TheSpecifiedDataSourceDoesntExist);
    // The log gets the text on one line, while the caller's message puts the name on a second one.
    // The settings are left unchanged, and error may be null.
    WriteLogLine(message + u' ' + databaseName);
    if (error)
        *error = message + u'\n' + databaseName;
    return false;
}

bool TMMConnectionSettings::SaveDBSettings() const
{
    const QString name = DatabaseNAme.trimmed();
    const QString file = DatabaseIniFileName();
    // Restricted before the first write, because the login and password go into this file. A file
    // that does not exist yet is created empty by this call.
    if (name.isEmpty() || !MakeFileOwnerOnly(file))
        return false;
    try {
        // The name is entered in the list of data sources and is also the section that holds its
        // settings, which is what ReadDBSettings looks for.
        WriteIniFile(file, QStringLiteral("Data Sources"), name, 0);
        WriteIniFile(file, name, QStringLiteral("Description"), Description);
        WriteIniFile(file, name, QStringLiteral("Engine"), int(EngineType));
        if (EngineType == etSQLServer) {
            WriteIniFile(file, name, QStringLiteral("ConnectionType"), int(ConnectionType));
            WriteIniFile(file, name, QStringLiteral("Persist_Security_Info"), Persist_Security_Info ? 1 : 0);
            WriteIniFile(file, name, QStringLiteral("ServerName"), LetterPairEncode(ServerName));
            WriteIniFile(file, name, QStringLiteral("SQLUsr"), LetterPairEncode(SQLUsr));
            WriteIniFile(file, name, QStringLiteral("password"), LetterPairEncode(SQlpasswrd));
        } else {
            WriteIniFile(file, name, QStringLiteral("DataPath"), StoredDataPath(DataPath));
        }
    } catch (const Exception &) {
        return false;
    }
    // Done again after the writes, in case writing has put a new file in the place of the
    // restricted one.
    return MakeFileOwnerOnly(file);
}

void ReadServerDBSettings(const QString &databaseName, TMMConnectionSettings &settings)
{
    const QString ini = AppPaths().IniFileName;
    settings.DatabaseNAme = databaseName.trimmed();
    settings.EngineType = EngineOf(IniInt(ini, kPort, QStringLiteral("Engine"), 1));
    if (settings.EngineType == etSQLServer) {
        settings.ConnectionType = ConnectionTypeOf(IniInt(ini, kPort, QStringLiteral("ConnectionType"), 1));
        settings.Persist_Security_Info = VarAsBool(ReadIni(kPort, QStringLiteral("Persist_Security_Info"), false));
        settings.ServerName = IniDecoded(ini, kPort, QStringLiteral("ServerName"));
        settings.SQLUsr = IniDecoded(ini, kPort, QStringLiteral("SQLUsr"));
        settings.SQlpasswrd = IniDecoded(ini, kPort, QStringLiteral("password"));
        return;
    }
    settings.DataPath = ServerDataPath(settings.DatabaseNAme);
    settings.ServerName = IniDecoded(ini, kPort, QStringLiteral("ServerName"));
}

QString ServerDataPath(const QString &databaseName)
{
    QString stored;
    // The database's own DataPath goes first, then the server's in the Port section, then the DBs
    // folder of the program. A blank entry counts as missing at each step.
    if (!databaseName.trimmed().isEmpty())
        stored = IniString(DatabaseIniFileName(), databaseName.trimmed(), QStringLiteral("DataPath")).trimmed();
    if (stored.isEmpty())
        stored = IniString(AppPaths().IniFileName, kPort, QStringLiteral("DataPath")).trimmed();
    // A stored path may be relative to the program folder, as StoredDataPath writes it, so it is
    // resolved before use. The result ends with a separator in either case.
    return stored.isEmpty() ? DefaultDataPath() : WithTrailingSeparator(ProgramFolderPath(stored));
}

void WriteServerDBSettings(const TMMConnectionSettings &settings)
{
    const QString ini = AppPaths().IniFileName;
    // Throws before anything is written, so that the login never goes into a file that could not
    // be restricted to its owner.
    if (!MakeFileOwnerOnly(ini))
        throw Exception(SvrText(TSvrText::UnableToWriteTo, ini));
    if (settings.EngineType == etSQLServer) {
        const bool integrated = settings.Persist_Security_Info;
        WriteIni(kPort, QStringLiteral("Engine"), 2);
        WriteIni(kPort, QStringLiteral("DBServerISAccess"), LetterPairEncode(QStringLiteral("False")));
        WriteIni(kPort, QStringLiteral("ConnectionType"), int(settings.ConnectionType));
        WriteIni(kPort, QStringLiteral("Persist_Security_Info"), integrated);
        WriteIni(kPort, QStringLiteral("ServerName"), LetterPairEncode(settings.ServerName));
        // With integrated set, empty texts replace the login and password, so that those of an
        // earlier save do not stay in the file.
        WriteIni(kPort, QStringLiteral("SQLUsr"), LetterPairEncode(integrated ? QString() : settings.SQLUsr));
        WriteIni(kPort, QStringLiteral("password"), LetterPairEncode(integrated ? QString() : settings.SQlpasswrd));
    } else {
        const QString dataPath = settings.DataPath.trimmed();
        WriteIni(kPort, QStringLiteral("Engine"), 1);
        WriteIni(kPort, QStringLiteral("DBServerISAccess"), LetterPairEncode(QStringLiteral("true")));
        // A database of files gets a server name too: DetectStandaloneServer takes an empty one as
        // the sign of a standalone server.
        WriteIni(kPort, QStringLiteral("ServerName"), LetterPairEncode(QStringLiteral("AccessDB")));
        WriteIni(kPort, QStringLiteral("DataPath"), StoredDataPath(dataPath));
    }
    MakeFileOwnerOnly(ini);
}

bool MakeFileOwnerOnly(const QString &fileName)
{
    QFile file(fileName);
    if (!file.exists()) {
        // NewOnly makes this fail if another process creates the file after the check above,
        // instead of emptying that file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        file.close();
    }
    // An existing file keeps its content; only its permissions change.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool IsStandaloneServer()
{
    return standaloneFlag().load();
}

void SetStandaloneServer(bool standalone)
{
    standaloneFlag().store(standalone);
}

void DetectStandaloneServer()
{
    // The server counts as standalone when a data source is set and no server name is. In the
    // other cases the flag is left as it was, not cleared.
    if (ReadIni(kConnection, QStringLiteral("DataSource")).toString().isEmpty())
        return;
    if (!LetterPairDecode(ReadIni(kPort, QStringLiteral("ServerName")).toString()).isEmpty())
        return;
    try {
        WriteIni(kPort, QStringLiteral("standaloneServer"), QStringLiteral("1"));
    } catch (const Exception &error) {
        WriteLogLine(error.message());
    }
    // Set even when the entry could not be written, so this run behaves as standalone either way.
    SetStandaloneServer(true);
}

TMMConnectionSettings CurrentConnectionSettings()
{
    const std::lock_guard locker(currentSettingsLock());
    // Returns a copy made under the lock, so the caller can read it while another thread sets new
    // settings.
    return currentSettings();
}

void SetCurrentConnectionSettings(const TMMConnectionSettings &settings)
{
    const std::lock_guard locker(currentSettingsLock());
    currentSettings() = settings;
}

// ---------------------------------------------------------------------------------------------
// Helpers of the document and table services
// ---------------------------------------------------------------------------------------------

QString NormalizeArabicName(const QString &text)
{
    // Brings spellings of one name to a common form for comparing: "أحمد 1" becomes "احمد1", as
    // the space is dropped and the alef loses its hamza.
    const QString trimmed = text.trimmed();
    QString name;
    name.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        // The test sees one UTF-16 unit at a time. A character stored as a surrogate pair is
        // dropped whole, because neither half lies in a kept range.
        if (IsKeptNameChar(c.unicode()))
            name += c;
    }
    name.replace(QChar(0x0623), QChar(0x0627)); // أ
    name.replace(QChar(0x0622), QChar(0x0627)); // آ
    name.replace(QChar(0x0625), QChar(0x0627)); // إ
    name.replace(QChar(0x0629), QChar(0x0647)); // ة
    name.remove(QChar(0x0640)); // tatweel
    return name;
}

bool IsPlainFolderName(const QString &name)
{
    if (name.trimmed().isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        // Both kinds of slash are refused on every platform, so the name can only be a single step
        // of a path.
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString BadTableText(const QString &table)
{
    return SvrText(TSvrText::InvalidTableName, table);
}

QString BadFieldText(const QString &field)
{
    return SvrText(TSvrText::InvalidFieldName, field);
}

QString ProgramSubFolder(const QString &name)
{
    if (!IsPlainFolderName(name))
        return QString();
    const QString folder = AppPaths().AppPath + name;
    // A missing folder is created, so asking for one has this side effect, also through
    // ListFolderEntries. mkdir makes one level, which is enough because the name holds no
    // separator.
    if (!QFileInfo::exists(folder) && !QDir().mkdir(folder))
        return QString();
    // A link inside the program folder must not lead anywhere else.
    const QString base = QFileInfo(AppPaths().AppPath).canonicalFilePath();
    const QString real = QFileInfo(folder).canonicalFilePath();
    // The slash after base matters: with a base of /srv/app, a link to /srv/app2 would pass a
    // plain prefix test. An empty base must be refused first, as every absolute path on Unix
    // starts with "/".
    if (base.isEmpty() || !real.startsWith(base + u'/') || !QFileInfo(real).isDir())
        return QString();
    return real;
}

QString ListFolderEntries(const QString &subFolder)
{
    const QString real = ProgramSubFolder(subFolder);
    if (real.isEmpty())
        return QString();
    // Files and folders are both listed, hidden ones included, sorted without regard to case. An
    // empty folder gives the same empty text as a refused name.
    const QStringList names = QDir(real).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    return names.join(u'|');
}

QString FormatFileSize(double size)
{
    // The limits themselves belong to the smaller unit: 1048576 gives "1,024 KB" and 1024 gives "1
    // KB". Halves go to the even number, so 2.5 MB is shown as "2 MB".
    if (size > 1048576)
        return GroupedWholeNumber(size / 1048576) + QStringLiteral(" MB");
    if (size > 1024)
        return GroupedWholeNumber(size / 1024) + QStringLiteral(" KB");
    if (size != 0)
        return QStringLiteral("1 KB");
    return QStringLiteral("0 KB");
}

bool FieldExistsInTable(Tx11AdoConnection &connection, const QString &table, const QString &column)
{
    if (!connection.Connected())
        return false;
    try {
        TDbConnection &db = connection.connection();
        // The names may come in square brackets, which are taken off before the dialect looks for
        // the column.
        return db.dialect().columnExists(db, SqlNameWithoutBrackets(table), SqlNameWithoutBrackets(column));
    } catch (const std::exception &) {
        // A failed look-up is answered like a missing column, so false does not prove that the
        // column is absent.
        return false;
    }
}

QString FieldTextOrZero(const TField *field)
{
    if (!field)
        return QStringLiteral("0");
    try {
        const QString text = field->Text();
        // Blank text becomes "0", as do a null field and one whose text cannot be read. Other text
        // is returned with its spaces.
        return text.trimmed().isEmpty() ? QStringLiteral("0") : text;
    } catch (const std::exception &) {
        return QStringLiteral("0");
    }
}
