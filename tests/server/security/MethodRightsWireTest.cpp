// Every published method over the real wire, on both engines, as the server's login gate and
// rights see its callers: before login only the start-up calls answer; a logged-in user without a
// method's right is refused with the method and the right named, the refusal changes nothing and
// goes to the daily log with the user; a user with the right (each alternative of it) gets
// through to the method itself.

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcDispatcher.h"
#include "rpc/RpcError.h"
#include "server/base/Server_Schema.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-rights-1");
const QString kVoucherRight = QStringLiteral("Delete on the voucher type's key (CanEditPerm for a type without one)");
const QString kRefusal = QStringLiteral("You do not have the right to call ");

// What the server answered a call: nothing (a result) or its error.
struct TOutcome
{
    std::optional<TRpcErrorCode> code;
    QString message;

    bool refusedForRight() const { return message.contains(kRefusal); }
    bool closedBeforeLogin() const { return code == TRpcErrorCode::NotLoggedIn; }
};

class TWireUser
{
public:
    TWireUser(const TLiveServer &server, const QString &name) : m_connection(server.Connect(name, kPassword)) {}
    ~TWireUser() { m_connection->close(); }

    TOutcome call(const QString &method, const QJsonArray &params = {})
    {
        try {
            m_connection->call(method, params);
            return {};
        } catch (const ERpcError &error) {
            return {error.code(), error.message()};
        }
    }

private:
    std::unique_ptr<TRpcConnection> m_connection;
};

// One condition of a right's text: a flag name, or "key: Operation".
struct TAtom
{
    QString flag;
    QString key;
    QString operation;
};

int FlagBit(const QString &flag)
{
    const QStringList flags{QStringLiteral("CanAddGroup"), QStringLiteral("CanDelGroup"),
                            QStringLiteral("CanAddUser"),  QStringLiteral("CanDelUser"),
                            QStringLiteral("CanEditPerm"), QStringLiteral("CanViewUserLog")};
    return 1 << flags.indexOf(flag);
}

// The alternatives of a right's text ("a and b or c", a remark in brackets left out), each the
// conditions it needs; the voucher types' right is taken for type 0, whose key is
// "Voucher_Collect".
QList<QList<TAtom>> Alternatives(const QString &text)
{
    const QString right = text == kVoucherRight ? QStringLiteral("Voucher_Collect: Delete")
                                                : text.section(QStringLiteral(" ("), 0, 0);
    QList<QList<TAtom>> alternatives;
    for (const QString &alternative : right.split(QStringLiteral(" or "))) {
        QList<TAtom> atoms;
        for (const QString &atom : alternative.split(QStringLiteral(" and "))) {
            const qsizetype colon = atom.indexOf(QStringLiteral(": "));
            atoms.append(colon < 0 ? TAtom{atom, {}, {}} : TAtom{{}, atom.left(colon), atom.mid(colon + 2)});
        }
        alternatives.append(atoms);
    }
    return alternatives;
}

bool IsCondition(const QString &text)
{
    return text != QStringLiteral("before login") && text != QStringLiteral("logged in");
}

// The parameters a method is called with: none (any method refused or let through stops at the
// rights, or at its parameter count), but the voucher types' right reads the type.
QJsonArray ParamsOf(const QString &rightText)
{
    return rightText == kVoucherRight ? QJsonArray{0, 999999} : QJsonArray{};
}

// Every row of every table but the user log, as one digest.
QByteArray DatabaseDigest(const TLiveServer &server)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TDbTable &table : DatabaseSchema().tables) {
        if (table.name.compare(QStringLiteral("secLog"), Qt::CaseInsensitive) == 0)
            continue;
        hash.addData(table.name.toUtf8());
        for (const QString &row : server.QueryRows(QStringLiteral("SELECT * FROM %1").arg(table.name)))
            hash.addData(row.toUtf8());
    }
    return hash.result();
}

class MethodRightsWire : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        m_server = std::make_unique<TLiveServer>(GetParam());
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        for (const QString &name : m_server->Dispatcher().methodNames())
            m_rights.insert(name, m_server->Dispatcher().methodGuard(name)->Text);
        for (const QString &text : m_rights) {
            if (!IsCondition(text))
                continue;
            for (const QList<TAtom> &atoms : Alternatives(text)) {
                for (const TAtom &atom : atoms) {
                    if (!atom.key.isEmpty())
                        m_keys.insert(atom.key);
                }
            }
        }
    }

    // A user with the conditions and nothing else: every screen key any right names has a row,
    // with only the conditions' operations allowed.
    QString AddUser(const QString &name, const QList<TAtom> &granted)
    {
        int features = 0;
        QList<TzSecUsersFormPreviliges> screens;
        for (const QString &key : std::as_const(m_keys)) {
            auto has = [&](const char *operation) {
                return std::any_of(granted.cbegin(), granted.cend(), [&](const TAtom &atom) {
                    return atom.key == key && atom.operation == QLatin1String(operation);
                });
            };
            screens.append(vhtest::ScreenRight(key, has("Open"), has("Add"), has("Edit"), has("Delete")));
        }
        for (const TAtom &atom : granted) {
            if (!atom.flag.isEmpty())
                features |= FlagBit(atom.flag);
        }
        m_server->AddUser(name, kPassword, TLiveServer::AdminGroupId, features, screens);
        return name;
    }

    std::unique_ptr<TLiveServer> m_server;
    QMap<QString, QString> m_rights; // every published method's right
    QSet<QString> m_keys; // every screen key a right names
};

TEST_P(MethodRightsWire, OnlyTheStartUpCallsAnswerBeforeLogin)
{
    TWireUser stranger(*m_server, QString());
    for (auto it = m_rights.cbegin(); it != m_rights.cend(); ++it) {
        if (it.key().endsWith(QStringLiteral(".Login_User")))
            continue; // a failed login counts against the address
        const TOutcome outcome = stranger.call(it.key(), ParamsOf(it.value()));
        EXPECT_EQ(outcome.closedBeforeLogin(), it.value() != QStringLiteral("before login"))
            << it.key().toStdString() << ": " << outcome.message.toStdString();
        EXPECT_FALSE(outcome.refusedForRight()) << it.key().toStdString();
    }
}

TEST_P(MethodRightsWire, AUserWithoutTheRightIsRefusedAndNothingChanges)
{
    TWireUser none(*m_server, AddUser(QStringLiteral("none"), {}));
    const QByteArray before = DatabaseDigest(*m_server);
    for (auto it = m_rights.cbegin(); it != m_rights.cend(); ++it) {
        if (it.key().endsWith(QStringLiteral(".Login_User")))
            continue;
        SCOPED_TRACE(it.key().toStdString() + " needs " + it.value().toStdString());
        const TOutcome outcome = none.call(it.key(), ParamsOf(it.value()));
        EXPECT_EQ(outcome.refusedForRight(), IsCondition(it.value())) << outcome.message.toStdString();
        if (outcome.refusedForRight()) {
            EXPECT_TRUE(outcome.message.contains(it.key())) << outcome.message.toStdString();
            // A right decided by the call names the right it chose for the parameters (the
            // voucher type's key), in the refusal's language; the others their conditions.
            if (it.value().contains(u'('))
                EXPECT_TRUE(outcome.message.contains(QStringLiteral("it needs "))) << outcome.message.toStdString();
            else
                EXPECT_TRUE(outcome.message.contains(it.value())) << outcome.message.toStdString();
        }
    }
    // Calls that would change the database, with parameters that would work.
    const int noneId =
        m_server->QueryRows(QStringLiteral("SELECT User_id FROM secUsers WHERE User_name = 'none'")).value(0).toInt();
    TzSecUserInfo everything;
    everything.User_id = noneId;
    everything.User_name = QStringLiteral("none");
    FeaturesToUserRights(63, everything);
    const TUserRightsTexts elevated = EncodeUserRights(everything, {});
    const struct
    {
        const char *method;
        QJsonArray params;
    } changes[] = {
        {"TMethodAdmin.UpdateTenantLedger",
         {QStringLiteral("1"), 20260101, QStringLiteral("100"), QStringLiteral("0")}},
        {"TUserSecurity.SaveFirmInfo", {QString(), QStringLiteral("Firm"), QString(), QString(), QString()}},
        {"TUserSecurity.CLearUserLog", {TLiveServer::AdminUserId, 0, 99991231}},
        {"TUserSecurity.UpdateAccountInfo", {noneId, EncodeFreeText(elevated.UserGrPerm), QString()}},
        {"TUserSecurity.OverrideChildrenPremissions", {TLiveServer::AdminGroupId, 63}},
        {"TMethodAdmin.DocSaveGeneralSetting", {2, QStringLiteral("STORAGE"), QStringLiteral("/tmp")}},
        {"TMethodAdmin.KillUncompleteTrans", {false}},
        {"TMethodAdmin.DeleteVoucher", {0, 1}},
        {"TMethodAdmin.SaveCashTransfer",
         {TLiveServer::AdminUserId, noneId, QStringLiteral("1"), 0, 0, noneId, QString(), QJsonValue(), QJsonValue()}},
    };
    for (const auto &change : changes) {
        const TOutcome outcome = none.call(QString::fromLatin1(change.method), change.params);
        EXPECT_TRUE(outcome.refusedForRight()) << change.method << ": " << outcome.message.toStdString();
    }
    EXPECT_EQ(DatabaseDigest(*m_server), before) << "a refused call changed the database";
    const QString log = m_server->DailyLog();
    EXPECT_TRUE(log.contains(
        QStringLiteral("Refused TMethodAdmin.UpdateTenantLedger to user none (%1): it needs CanEditPerm").arg(noneId)))
        << log.right(2000).toStdString();
}

TEST_P(MethodRightsWire, AUserWithTheRightGetsThrough)
{
    // One user per alternative of every right; users with the same conditions are shared.
    QMap<QString, QString> users; // the conditions' text -> the user
    QList<std::pair<QString, QString>> calls; // method -> the user who has one alternative of its right
    for (auto it = m_rights.cbegin(); it != m_rights.cend(); ++it) {
        if (!IsCondition(it.value()))
            continue;
        for (const QList<TAtom> &atoms : Alternatives(it.value())) {
            QStringList parts;
            for (const TAtom &atom : atoms)
                parts.append(atom.flag + atom.key + u'.' + atom.operation);
            const QString conditions = parts.join(u'+');
            if (!users.contains(conditions))
                users.insert(conditions, AddUser(QStringLiteral("with%1").arg(users.size() + 1), atoms));
            calls.append({it.key(), users.value(conditions)});
        }
    }
    QMap<QString, std::shared_ptr<TWireUser>> sessions;
    for (const auto &[method, user] : calls) {
        if (!sessions.contains(user))
            sessions.insert(user, std::make_shared<TWireUser>(*m_server, user));
        const TOutcome outcome = sessions.value(user)->call(method, ParamsOf(m_rights.value(method)));
        EXPECT_FALSE(outcome.refusedForRight())
            << method.toStdString() << " as " << user.toStdString() << ": " << outcome.message.toStdString();
        EXPECT_FALSE(outcome.closedBeforeLogin()) << method.toStdString();
    }
    // A logged-in user with no rights at all reaches the methods that ask nothing more.
    TWireUser none(*m_server, AddUser(QStringLiteral("none"), {}));
    for (auto it = m_rights.cbegin(); it != m_rights.cend(); ++it) {
        if (it.value() == QStringLiteral("logged in")) {
            EXPECT_FALSE(none.call(it.key(), ParamsOf(it.value())).refusedForRight()) << it.key().toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, MethodRightsWire, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
