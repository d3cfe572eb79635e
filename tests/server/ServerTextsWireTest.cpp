// Over the real wire, on both engines, on a server set to Arabic ([Global] GUI=1) and on one set
// to English: each refusal of the catalogue of the server's texts that a client can provoke comes
// back in the server's language, whatever database the session opened, and never in the other.

#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "rpc/RemoteProvider.h"
#include "rpc/RpcConnection.h"
#include "rpc/RpcError.h"
#include "support/LiveServerFixture.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <tuple>

using vhtest::TLiveServer;

namespace {

const QString kPassword = QStringLiteral("pw-texts-1");

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

// The form as a pattern found anywhere in a received text: its values may be anything.
QRegularExpression FormPattern(const QString &form)
{
    QStringList pieces;
    for (const QString &piece : form.split(QRegularExpression(QStringLiteral("%\\d+"))))
        pieces << QRegularExpression::escape(piece);
    return QRegularExpression(pieces.join(QStringLiteral(".*")), QRegularExpression::DotMatchesEverythingOption);
}

class TClerk
{
public:
    TClerk(const TLiveServer &server, const QString &name) : m_connection(server.Connect(name, kPassword, 60000)) {}
    ~TClerk() { m_connection->close(); }

    // The text of the refusal: the error answer, or ErrorMessage after a False.
    template <class R, class... Args>
    QString refusal(const char *method, const Args &...args)
    {
        try {
            m_connection->invoke<R>(method, args...);
            return m_connection->invoke<QString>("TMethodAdmin.ErrorMessage");
        } catch (const Exception &error) {
            return error.message();
        }
    }

    QString read(const QString &sql)
    {
        try {
            m_connection->invoke<bool>("TMethodAdmin.SetProviderSQLEncr", LetterPairEncode(U("GeneralTable")),
                                       EncodeFreeText(sql), QString());
            TRemoteProvider remote(*m_connection, U("TMethodAdmin"));
            TClientDataSet data;
            data.SetProvider(&remote);
            data.SetProviderName(U("GeneralTable"));
            data.Open();
            return QString();
        } catch (const Exception &error) {
            return error.message();
        }
    }

private:
    std::unique_ptr<TRpcConnection> m_connection;
};

struct TCase
{
    const char *what;
    TSvrText text;
    bool asAdmin;
    std::function<QString(TClerk &)> provoke;
};

const TCase kCases[] = {
    {"a method's right", TSvrText::NoRightToCall, false,
     [](TClerk &c) { return c.refusal<bool>("TMethodAdmin.ChangeUnitStatus", U("1"), qint16(2)); }},
    {"a table client text never writes", TSvrText::ClientSQLMayNotTheTable, true,
     [](TClerk &c) {
         return c.refusal<bool>("TMethodAdmin.Exec", EncodeFreeText(U("DELETE FROM Vouchers WHERE 1 = 0")));
     }},
    {"a text the engines could read apart", TSvrText::TheServerDoesNotAcceptThis, true,
     [](TClerk &c) { return c.refusal<bool>("TMethodAdmin.Exec", EncodeFreeText(U("SELECT $1"))); }},
    {"a deletion without a condition", TSvrText::DeletingNeedsAConditionNoRecord, true,
     [](TClerk &c) {
         return c.refusal<bool>("TMethodAdmin.DeleteRecord", LetterPairEncode(U("Lists")), EncodeFreeText(QString()));
     }},
    {"the statement time limit", TSvrText::TheStatementRanLongerThanS, true,
     [](TClerk &c) {
         return c.read(U("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                         "SELECT count(*) FROM c"));
     }},
};

class ServerTextsWire : public ::testing::TestWithParam<std::tuple<DbEngine, bool>>
{
protected:
    void SetUp() override
    {
        m_arabic = std::get<1>(GetParam());
        m_server = std::make_unique<TLiveServer>(
            std::get<0>(GetParam()),
            QList<std::pair<QString, QString>>{{U("Global/GUI"), m_arabic ? U("1") : U("0")},
                                               {U("ClientStatementSeconds"), U("1")}});
        ASSERT_TRUE(m_server->error().isEmpty()) << m_server->error().toStdString();
        m_server->AllowRefusedClientSqlTexts();
        m_server->AddUser(U("boss"), kPassword, TLiveServer::AdminGroupId, 0);
        m_server->AddUser(U("clerk"), kPassword, TLiveServer::AdminGroupId, 0,
                          {vhtest::ScreenRight(U("Lease_Details"), false, false, false, false),
                           vhtest::ScreenRight(U("Setup_list_Form"), false, false, false, false)});
    }

    void ExpectInServersLanguage(const QString &received, TSvrText text, const char *what)
    {
        const TSvrTextEntry &entry = SvrTextEntry(text);
        const QString &own = m_arabic ? entry.Arabic : entry.English;
        const QString &other = m_arabic ? entry.English : entry.Arabic;
        EXPECT_TRUE(FormPattern(own).match(received).hasMatch())
            << what << ": expected " << entry.Name.toStdString() << ", got \"" << received.toStdString() << '"';
        EXPECT_FALSE(FormPattern(other).match(received).hasMatch()) << what << ": in the other language";
    }

    bool m_arabic = false;
    std::unique_ptr<TLiveServer> m_server;
};

TEST_P(ServerTextsWire, RefusalsComeInTheServersLanguage)
{
    TClerk boss(*m_server, U("boss"));
    TClerk clerk(*m_server, U("clerk"));
    for (const TCase &c : kCases)
        ExpectInServersLanguage(c.provoke(c.asAdmin ? boss : clerk), c.text, c.what);
}

INSTANTIATE_TEST_SUITE_P(EnginesAndLanguages, ServerTextsWire,
                         ::testing::Combine(::testing::Values(DbEngine::Sqlite, DbEngine::Postgres), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param) == DbEngine::Sqlite ? "Sqlite" : "Postgres")
                                 + (std::get<1>(info.param) ? "Arabic" : "English");
                         });

} // namespace
