// Over the real wire, on both engines: what a logged-in caller may reach once past a method's
// right. The file store's named folders are only its own, the storage root stays inside the
// storage parent, the user-table methods touch only the tables they made and run no client text
// under the tables' owner, and rpc.putPart holds a session to bounded parts. Each refused call
// gives its reason and changes nothing; the allowed folders and a root inside the parent work.

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "server/archive/Doc_Documents.h"
#include "rpc/RpcError.h"
#include "rpc/RpcMessage.h"
#include "server/base/Server_Schema.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-gate-3");
constexpr int kCanEditPerm = 1 << 4;
constexpr qint64 kPartsLimit = 3 * 1024 * 1024;

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

struct TOutcome
{
    QJsonValue result;
    QString error; // the error answer's text, or the session error text after an empty result
};

class TWireUser
{
public:
    TWireUser(const TLiveServer &server, const QString &name) : m_connection(server.Connect(name, kPassword)) {}
    ~TWireUser() { m_connection->close(); }

    TOutcome call(const QString &method, const QJsonArray &params)
    {
        try {
            const QJsonArray answer = m_connection->call(method, params);
            TOutcome outcome{answer.isEmpty() ? QJsonValue() : answer.at(0), QString()};
            outcome.error = m_connection->invoke<QString>("TMethodAdmin.ErrorMessage");
            return outcome;
        } catch (const ERpcError &error) {
            return {QJsonValue(), error.message()};
        }
    }

    TRpcConnection &connection() { return *m_connection; }

    // Applies the change to the vouchers the condition picks through a provider, as the voucher
    // dialogs do: empty, or the refusal.
    QString applyVouchers(const QString &condition, const std::function<void(TClientDataSet &)> &change)
    {
        m_connection->invoke("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(U("GeneralTable")),
                             EncodeFreeText(U("Select * From Vouchers Where ") + condition), QString());
        TRemoteProvider remote(*m_connection, U("TMethodAdmin"));
        TClientDataSet data;
        data.SetProvider(&remote);
        data.SetProviderName(U("GeneralTable"));
        data.Open();
        change(data);
        if (data.ApplyUpdates(0) == 0)
            return QString();
        return data.LastApplyErrors().isEmpty() ? U("refused") : data.LastApplyErrors().first().Message;
    }

private:
    std::unique_ptr<TRpcConnection> m_connection;
};

// Every row of every table but the user log, and the program folder's files, as one digest.
QByteArray Digest(const TLiveServer &server)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TDbTable &table : DatabaseSchema().tables) {
        if (table.name.compare(QStringLiteral("secLog"), Qt::CaseInsensitive) == 0)
            continue;
        for (const QString &row : server.QueryRows(QStringLiteral("SELECT * FROM %1").arg(table.name)))
            hash.addData(row.toUtf8());
    }
    for (const char *folder : {"DBs", "BackUp"}) {
        QDir dir(AppPaths().AppPath + QLatin1String(folder));
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                hash.addData(QByteArray(name.toUtf8() + file.readAll()));
        }
    }
    return hash.result();
}

class GateConfinementWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_parent.isValid());
        m_server = std::make_unique<TLiveServer>(
            GetParam(),
            QList<std::pair<QString, QString>>{{U("StorageParent"), m_parent.path()},
                                               {U("MaxUnclaimedParts"), QString::number(kPartsLimit)}});
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        m_server->AddUser(U("editor"), kPassword, TLiveServer::AdminGroupId, kCanEditPerm);
        QDir().mkpath(AppPaths().AppPath + U("BackUp"));
        QFile backup(AppPaths().AppPath + U("BackUp/firm.zip"));
        ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
        backup.write("a backup");
        backup.close();
        // The administrator keeps the archive's files inside the storage parent.
        ASSERT_TRUE(QDir().mkpath(m_parent.path() + U("/archive")));
        TWireUser(*m_server, U("editor"))
            .call(U("TMethodAdmin.DocSaveGeneralSetting"),
                  QJsonArray{2, U("Storage path"), QString(m_parent.path() + U("/archive"))});
    }

    QTemporaryDir m_parent;
    std::unique_ptr<TLiveServer> m_server;
};

TEST_P(GateConfinementWire, EachAttackIsRefusedWithItsReasonAndChangesNothing)
{
    TWireUser editor(*m_server, U("editor"));
    const QString database = GetParam() == DbEngine::Sqlite ? m_server->databaseName() + U(".db") : U("firm.db");
    const QString bytes = QString::fromLatin1(QByteArray("other bytes").toBase64());
    TDataPacket account;
    account.Fields.Add(U("User_id"), ftInteger);
    account.Fields.Add(U("User_name"), ftString, 50);
    account.Fields.Add(U("Features"), ftInteger);
    account.Rows = {{77, U("intruder"), 4095}};
    const QString rows = QString::fromLatin1(account.ToJson().toBase64());
    const struct
    {
        const char *attack;
        const char *method;
        QJsonArray params;
        const char *reason;
    } attacks[] = {
        {"list the databases", "GetFolderClokDataFilesList", {0, U("DBs")}, "DBs"},
        {"list the backups", "GetFolderClokDataFilesList", {0, U("BackUp")}, "BackUp"},
        {"copy a database out", "DirDataCopyOutForPreview_2", {0, database, U("DBs"), 0}, "DBs"},
        {"copy a backup out", "DirDataCopyOutForPreview_2", {0, U("firm.zip"), U("BackUp"), 0}, "BackUp"},
        {"overwrite the database", "DocCheckIn_Fdir", {0, database, U("DBs"), bytes, QJsonValue()}, "DBs"},
        {"write into Temp", "DocCheckIn_Fdir", {0, U("x.txt"), U("Temp"), bytes, QJsonValue()}, "Temp"},
        {"the program folder", "DocCheckIn_Fdir", {0, U("VarnholdSvr.ini"), U("."), bytes, QJsonValue()}, "\".\""},
        {"a root outside the parent", "DocSaveGeneralSetting", {2, U("Storage path"), U("/etc")}, ""},
        {"an account made by migration",
         "MigrateTableData",
         {U("secUsers"), QString(), rows, QJsonValue(), 2},
         "secUsers"},
        {"a hash by migration",
         "MigrateTableData",
         {U("secPasswords"), U("CREATE TABLE secPasswords (User_id INT, Pass_hash VARCHAR(200))"), QString(),
          QJsonValue(), 2},
         "secPasswords"},
        {"a schema column dropped",
         "UpdateTableSchema",
         {U("Vouchers"), QString(), U("Remarks"), QString(), QJsonValue(), 2},
         "Vouchers"},
        {"an index expression",
         "MigrateTableData",
         {U("Probe"), U("CREATE TABLE Probe (X INT); CREATE INDEX Probe_X ON Probe ((CAST(X AS INT)))"), QString(),
          QJsonValue(), 2},
         "not taken"},
        {"an index on another table",
         "MigrateTableData",
         {U("Probe"), U("CREATE TABLE Probe (X INT); CREATE INDEX Probe_X ON secUsers (User_pass)"), QString(),
          QJsonValue(), 2},
         "secUsers"},
    };
    const QByteArray before = Digest(*m_server);
    for (const auto &a : attacks) {
        SCOPED_TRACE(a.attack);
        const TOutcome outcome = editor.call(U("TMethodAdmin.") + QLatin1String(a.method), a.params);
        EXPECT_TRUE(outcome.result.isNull() || outcome.result == QString() || outcome.result == false)
            << outcome.result.toVariant().toString().toStdString();
        if (*a.reason) {
            EXPECT_TRUE(outcome.error.contains(QLatin1String(a.reason))) << outcome.error.toStdString();
        }
    }
    EXPECT_EQ(Digest(*m_server), before) << "a refused call changed the database or its files";
    EXPECT_ANY_THROW(m_server->QueryRows(U("SELECT * FROM Probe")));
    EXPECT_TRUE(m_server->DailyLog().contains(U("The storage folder must lie inside")))
        << "the root's refusal is logged";
    EXPECT_FALSE(QFileInfo::exists(AppPaths().AppPath + U("Temp/x.txt")));
}

TEST_P(GateConfinementWire, TheAllowedFoldersAndARootInsideTheParentWork)
{
    TWireUser editor(*m_server, U("editor"));
    const QString bytes = QString::fromLatin1(QByteArray("clock").toBase64());
    EXPECT_EQ(editor.call(U("TMethodAdmin.DocCheckIn_3"), {0, U("c.dat"), bytes, QJsonValue()}).result, U("c.dat"));
    EXPECT_EQ(editor.call(U("TMethodAdmin.GetClokDataFilesList"), {0}).result, U("c.dat"));
    EXPECT_EQ(editor.call(U("TMethodAdmin.UpLoadFile"), {0, U("t.dat"), bytes, QJsonValue()}).result, U("t.dat"));
    EXPECT_EQ(editor.call(U("TMethodAdmin.GetFolderClokDataFilesList"), {0, U("Trans")}).result, U("t.dat"));

    const QString inside = m_parent.path() + U("/archive2");
    ASSERT_TRUE(QDir().mkpath(inside));
    editor.call(U("TMethodAdmin.DocSaveGeneralSetting"), {2, U("Storage path"), inside});
    EXPECT_EQ(m_server->QueryRows(U("SELECT Setting_value FROM Settings WHERE Setting_id = 2")), QStringList{inside});
    const TOutcome stored = editor.call(U("TMethodAdmin.DocCheckIn_2"), {0, QString(), bytes, QJsonValue()});
    EXPECT_EQ(stored.error, U("Incorrect Login")) << "past the root, the upload text decides";

    // A table the methods made is theirs to fill.
    EXPECT_EQ(editor
                  .call(U("TMethodAdmin.MigrateTableData"),
                        {U("Scans"),
                         U("CREATE TABLE Scans (AutoNo integer PRIMARY KEY, Title varchar(50)); "
                           "CREATE UNIQUE INDEX Scans_Title ON Scans (Title DESC)"),
                         QString(), QJsonValue(), 2})
                  .result,
              true);
    EXPECT_EQ(m_server->QueryRows(U("SELECT COUNT(*) FROM Made_User_Tables")), QStringList{U("1")});
}

// The user a row records as the one who acted is the session's, whatever number the call sends
// (here the administrator's).
TEST_P(GateConfinementWire, IdentityComesFromTheSession)
{
    const QString editorId = m_server->QueryRows(U("SELECT User_id FROM secUsers WHERE User_name = 'editor'")).value(0);
    const int admin = TLiveServer::AdminUserId;
    TWireUser editor(*m_server, U("editor"));
    TRpcConnection &wire = editor.connection();

    // The archive: the folder's and the document's owner, the version's author, the holder.
    const int folder = wire.invoke<int>("TMethodAdmin.DocFolderAdd", 0, U("Main"), QString(), admin);
    ASSERT_GT(folder, 0) << wire.invoke<QString>("TMethodAdmin.ErrorMessage").toStdString();
    const int doc = wire.invoke<int>("TMethodAdmin.DocDocAddNew", U("a.pdf"), QString(), Money(0), folder, 2,
                                     FileCrc32("v0"), admin, QByteArray("v0"), QJsonValue());
    ASSERT_GT(doc, 0) << wire.invoke<QString>("TMethodAdmin.ErrorMessage").toStdString();
    int index = -1;
    EXPECT_EQ(wire.invoke<QByteArray>("TMethodAdmin.DocDocCopyOut", folder, doc, admin, U("c:\\a.pdf"), rpcOut(index)),
              QByteArray("v0"));
    EXPECT_EQ(m_server->QueryRows(U("SELECT Owner_USer_ID, User_id FROM Folders")),
              QStringList{editorId + u'|' + editorId});
    EXPECT_EQ(m_server->QueryRows(U("SELECT Owner_USer_ID, User_id, Status_ID FROM Doc_Store")),
              QStringList{editorId + u'|' + editorId + U("|1")});
    EXPECT_EQ(m_server->QueryRows(U("SELECT User_id FROM Doc_Ver")), QStringList{editorId});

    // A voucher saved through a provider is the session user's; its user then stays.
    const QString saved = editor.applyVouchers(U("1 = 0"), [&](TClientDataSet &data) {
        data.Append();
        const QVariantMap values{{U("Voucher_id"), 0}, {U("Voucher_type"), 3}, {U("Voucher_date"), 20240105},
                                 {U("Pay_method"), 0}, {U("User_id"), admin},  {U("Credits"), 100},
                                 {U("Debits"), 0}};
        for (auto it = values.begin(); it != values.end(); ++it)
            data.FieldByName(it.key())->SetValue(it.value());
        data.Post();
    });
    EXPECT_EQ(saved, QString());
    EXPECT_EQ(m_server->QueryRows(U("SELECT User_id FROM Vouchers")), QStringList{editorId});
    const QString moved = editor.applyVouchers(U("Voucher_type = 3"), [&](TClientDataSet &data) {
        data.Edit();
        data.FieldByName(U("User_id"))->SetValue(admin);
        data.Post();
    });
    EXPECT_TRUE(moved.contains(U("keeps its number, its type and the user who issued it"))) << moved.toStdString();
    EXPECT_EQ(m_server->QueryRows(U("SELECT User_id FROM Vouchers")), QStringList{editorId});

    // A transfer is recorded as the session user's; its vouchers are the giver's and the receiver's.
    int draw = 0, deposit = 0;
    const int transfer = wire.invoke<int>("TMethodAdmin.SaveCashTransfer", editorId.toInt(), admin, Money(40), 20240106,
                                          900, admin, QString(), rpcOut(draw), rpcOut(deposit));
    ASSERT_GT(transfer, 0);
    EXPECT_EQ(m_server->QueryRows(U("SELECT User_id, User_ID_From, User_ID_To FROM CashTransfer")),
              QStringList{editorId + u'|' + editorId + u'|' + QString::number(admin)});
    EXPECT_EQ(m_server->QueryRows(
                  U("SELECT Voucher_type, User_id FROM Vouchers WHERE Is_Transfer = 1 ORDER BY Voucher_type")),
              (QStringList{U("3|%1").arg(admin), U("4|") + editorId}));
}

TEST_P(GateConfinementWire, PartsAreBoundedPerSession)
{
    TWireUser editor(*m_server, U("editor"));
    const QString part(rpc::PartSize, u'A');
    const struct
    {
        const char *what;
        QJsonArray params;
        const char *reason;
    } refused[] = {
        {"a negative number", {-1, U("AAAA")}, "negative"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_TRUE(editor.call(U("rpc.putPart"), r.params).error.contains(QLatin1String(r.reason)));
    }
    // Up to the limit the parts are kept; past it the call is refused and they all go.
    EXPECT_EQ(editor.call(U("rpc.putPart"), {0, part}).result, QJsonValue(qint64(part.size())));
    EXPECT_EQ(editor.call(U("rpc.putPart"), {1, part}).result, QJsonValue(qint64(part.size())));
    EXPECT_EQ(editor.call(U("rpc.putPart"), {1, part}).result, QJsonValue(qint64(2 * part.size())));
    EXPECT_TRUE(editor.call(U("rpc.putPart"), {2, U("A")}).error.contains(U("dropped")));
    const QJsonObject reference = rpc::PartsReference(0, part.size());
    EXPECT_TRUE(
        editor.call(U("TMethodAdmin.GetFolderClokDataFilesList"), {0, reference}).error.contains(U("not all arrived")));
    // A used value no longer counts.
    EXPECT_EQ(editor.call(U("rpc.putPart"), {3, part}).result, QJsonValue(qint64(part.size())));
    EXPECT_TRUE(
        editor.call(U("TMethodAdmin.UpLoadFile"), {0, U("big.txt"), rpc::PartsReference(3, part.size()), QJsonValue()})
            .error.isEmpty());
    EXPECT_EQ(editor.call(U("rpc.putPart"), {4, part}).result, QJsonValue(qint64(part.size())));
}

INSTANTIATE_TEST_SUITE_P(Engines, GateConfinementWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
