// The login: the attempts of one dialog (three refusals end it, a failed call is no attempt), what
// a login loads (rights, settings, firm texts, voucher footers, the remembered name), and the
// dialog offscreen in both languages. The server is a recording fake. With VH_SCREENSHOT_DIR set,
// the dialog is saved there in each language for a person to look at.

#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Login_Session.h"
#include "client/app/Sec_Login.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"

#include <QDir>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vhtest::FakeServerScope;

class LoginSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TFieldDefs fields;
        TFieldDef &id = fields.Add(QStringLiteral("Setting_id"), ftInteger, 0, true);
        id.ProviderFlags |= pfInKey;
        fields.Add(QStringLiteral("Setting_name"), ftString, 100);
        fields.Add(QStringLiteral("Setting_value"), ftMemo);
        server.Link().Fake.SetTable(QStringLiteral("Settingdb"), fields, {});
        server.Link().Recorder.Answer = [this](const QString &method, const QJsonArray &params) {
            return answer(method, params);
        };
        ASSERT_TRUE(DM().ConnectToServer());
        server.Link().Recorder.Calls.clear();
    }

    // The server's answers: Login_User takes the next letter of Script (Y yes, N no for a wrong
    // name or password, B no at the user's bound of sessions, S no without a reason, E a failed
    // call), and ErrorMessage the reason of the last no; the account, the firm and the footers
    // answer fixed texts.
    QJsonArray answer(const QString &method, const QJsonArray &params)
    {
        if (method == QLatin1String("TUserSecurity.Login_User")) {
            LoginParams.append(params);
            const QChar next = Script.at(m_next++);
            if (next == u'E')
                throw Exception(QStringLiteral("Connection lost"));
            m_reason = next == u'N' ? WrongLoginText : next == u'B' ? BoundText : QString();
            return QJsonArray{next == u'Y'};
        }
        if (method == QLatin1String("TUserSecurity.ErrorMessage"))
            return QJsonArray{m_reason};
        if (method == QLatin1String("TUserSecurity.GetAccountInfo"))
            return QJsonArray{QJsonValue(),
                              QString(QStringLiteral("4|") + params.at(0).toString() + QStringLiteral("|1|TRUE")),
                              QStringLiteral("Group_Sec|TRUE|FALSE|TRUE|FALSE")};
        if (method == QLatin1String("TUserSecurity.GetFirmInfo"))
            return QJsonArray{QJsonValue(), QStringLiteral("الشركة"), QStringLiteral("fax"), QStringLiteral("phone"),
                              QStringLiteral("address")};
        if (method == QLatin1String("TUserSecurity.GetVoucherFooter")) {
            QJsonArray lines{QJsonValue()};
            for (int i = 1; i <= 10; ++i)
                lines.append(QStringLiteral("footer %1").arg(i));
            return lines;
        }
        return QJsonArray{true};
    }

    void restart()
    {
        m_next = 0;
        Script.clear();
        LoginParams.clear();
        server.Link().Recorder.Calls.clear();
    }

    QString Script;
    QList<QJsonArray> LoginParams;
    // The server's texts: a wrong name or password, the user's bound.
    QString WrongLoginText = QStringLiteral("Incorrect user name or password");
    const QString BoundText = QStringLiteral("This user already has 2 sessions logged in, the server's limit of "
                                             "sessions per user. Close one and try again.");
    vhtest::TraceLogScope folder;
    vhtest::ClientSetupScope setup;
    FakeServerScope server;

private:
    int m_next = 0;
    QString m_reason;
};

// Each attempt's outcome, '!' for a call that raised, and whether the session was loaded.
TEST_F(LoginSession, AttemptsEndAfterThreeRefusalsAndAFailedCallIsNoAttempt)
{
    struct Case
    {
        const char *name;
        QString script;
        QString outcomes; // L logged in, R refused, X exhausted, O refused for another reason, ! raised
        int trialsLeft;
    };
    const Case cases[] = {
        {"three refusals end it", "NNN", "RRX", 0},
        {"two refusals then the right password", "NNY", "RRL", 1},
        {"the first attempt", "Y", "L", 3},
        {"failed calls are not counted", "ENENN", "!R!RX", 0},
        {"a failed call before the login", "EEY", "!!L", 3},
        {"refusals at the user's bound are not counted", "BBBNBNY", "OOORORL", 1},
        {"a refusal without a reason counts", "SSS", "RRX", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Script = c.script;
        TLoginAttempts attempts;
        QString seen;
        for (int i = 0; i < c.script.size(); ++i) {
            try {
                const TLoginAttempts::TOutcome outcome = attempts.Attempt(QStringLiteral("Admin"),
                                                                          QStringLiteral("pw"));
                const char16_t letters[] = {u'L', u'R', u'X', u'O'};
                seen += QChar(letters[outcome]);
                if (outcome == TLoginAttempts::RefusedOther) {
                    EXPECT_EQ(attempts.Reason(), BoundText);
                }
            } catch (const Exception &) {
                seen += u'!';
            }
        }
        EXPECT_EQ(seen, c.outcomes);
        EXPECT_EQ(attempts.Trials(), c.trialsLeft);
        EXPECT_EQ(server.Link().Recorder.Methods().contains(QStringLiteral("TUserSecurity.GetAccountInfo")),
                  c.outcomes.endsWith(u'L'));
        EXPECT_EQ(LastLoginName(), c.outcomes.endsWith(u'L') ? QStringLiteral("Admin") : QString());
        WriteIni(QStringLiteral("Login"), QStringLiteral("User name"), QString());
        restart();
    }
}

// The server's text for a wrong name or password, in either language, is one of the tries; its
// other reasons are not.
TEST(LoginRefusal, OnlyTheWrongNameOrPasswordTextIsAWrongLogin)
{
    const std::pair<const char *, bool> cases[] = {
        {"Incorrect user name or password", true},
        {"  Incorrect user name or password.\r\n", true},
        {"اسم المستخدم أو كلمة السر غير صحيحة", true},
        {"This user already has 2 sessions logged in, the server's limit of sessions per user. Close one and try "
         "again.",
         false},
        {"Too many failed logins: try again in 30 seconds. محاولات دخول فاشلة كثيرة: حاول مرة أخرى بعد 30 ثانية.",
         false},
        {"All of the server's database connections for sessions (40) are in use; the call waited 15 seconds and none "
         "came free. Try again later.",
         false},
        {"", false},
    };
    for (const auto &[text, wrong] : cases)
        EXPECT_EQ(IsWrongLoginText(QString::fromUtf8(text)), wrong) << text;
}

// A login sends the name and password encoded, asks the account with the plain name, and loads
// the rights, the settings, the firm texts and the voucher footers before the name is kept.
TEST_F(LoginSession, LoginLoadsRightsSettingsFirmTextsAndFooters)
{
    Script = QStringLiteral("Y");
    const QString name = QStringLiteral("مدير");
    TLoginAttempts attempts;
    ASSERT_EQ(attempts.Attempt(name, QStringLiteral("p&ss")), TLoginAttempts::LoggedIn);
    ASSERT_EQ(LoginParams.size(), 1);
    EXPECT_EQ(LoginParams[0], (QJsonArray{EncodeFreeText(name), EncodeFreeText(QStringLiteral("p&ss"))}));
    const QStringList order = {
        QStringLiteral("TUserSecurity.Login_User"), QStringLiteral("TUserSecurity.GetAccountInfo"),
        QStringLiteral("TUserSecurity.GetFirmInfo"), QStringLiteral("TUserSecurity.GetVoucherFooter")};
    QStringList calls = server.Link().Recorder.Methods();
    calls.removeIf([&order](const QString &method) { return !order.contains(method); });
    EXPECT_EQ(calls, order);
    EXPECT_EQ(server.Link().Recorder.Calls[1].Params.at(0).toString(), name);
    EXPECT_EQ(UserInfo().User_id, 4);
    EXPECT_EQ(UserInfo().User_name, name);
    EXPECT_TRUE(CheckScreenRight(QStringLiteral("Group_Sec"), QStringLiteral("Open")));
    EXPECT_FALSE(CheckScreenRight(QStringLiteral("Group_Sec"), QStringLiteral("Add")));
    EXPECT_EQ(server.Link().Fake.Rows(QStringLiteral("Settingdb")).size(), 34); // the settings loaded
    EXPECT_EQ(FirmInfo.FirmName, QStringLiteral("الشركة"));
    EXPECT_EQ(FirmInfo.Fax, QStringLiteral("fax"));
    EXPECT_EQ(FirmInfo.Phone, QStringLiteral("phone"));
    EXPECT_EQ(FirmInfo.Address, QStringLiteral("address"));
    EXPECT_EQ(FirmInfo.CRFooter.Footer1, QStringLiteral("footer 1"));
    EXPECT_EQ(FirmInfo.CRFooter.Footer5, QStringLiteral("footer 5"));
    EXPECT_EQ(FirmInfo.DebFoorer.Footer1, QStringLiteral("footer 6"));
    EXPECT_EQ(FirmInfo.DebFoorer.Footer5, QStringLiteral("footer 10"));
    EXPECT_EQ(LastLoginName(), name);
}

// The dialog offscreen: the remembered name is filled in with the cursor in the password, the
// captions follow the language, a refusal at the user's bound shows the server's text and uses no
// try, each wrong password shows the message, and the third closes it.
TEST_F(LoginSession, DialogShowsTheRememberedNameAndClosesAfterTheThirdRefusal)
{
    WriteIni(QStringLiteral("Login"), QStringLiteral("User name"), QStringLiteral("Admin"));
    struct Case
    {
        bool arabic;
        QString ok, user, refused;
        const char *shot;
    };
    const Case cases[] = {
        {false, QStringLiteral("OK"), QStringLiteral("Name"), QStringLiteral("Incorrect user name or password."),
         "login-en.png"},
        {true, QStringLiteral("موافق"), QStringLiteral("الاسم"),
         QStringLiteral("اسم المستخدم  أو كلمة المرور غير صحيحة."), "login-ar.png"},
    };
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        vhtest::ReadingOrderScope order(c.arabic);
        restart();
        Script = QStringLiteral("BNNN");
        // The server's text for a wrong name or password in the session's language.
        WrongLoginText = c.arabic ? QStringLiteral("اسم المستخدم أو كلمة السر غير صحيحة")
                                  : QStringLiteral("Incorrect user name or password");
        TSecLogin dialog;
        dialog.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
        dialog.activateWindow();
        QCoreApplication::processEvents();
        auto *password = dialog.findChild<Tx11Edit *>(QStringLiteral("XPassword"));
        EXPECT_EQ(dialog.findChild<Tx11Edit *>(QStringLiteral("XUserName"))->text(), QStringLiteral("Admin"));
        EXPECT_TRUE(vhtest::WaitUntil([&] { return password->hasFocus(); }));
        EXPECT_EQ(password->text(), QString());
        EXPECT_EQ(dialog.findChild<Tx11BitBtn *>(QStringLiteral("btnOk"))->text(), c.ok);
        EXPECT_EQ(dialog.layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        if (!shots.isEmpty()) {
            ASSERT_TRUE(QDir().mkpath(shots));
            EXPECT_TRUE(dialog.grab().save(QDir(shots).filePath(QLatin1String(c.shot))));
        }
        QStringList messages;
        vhtest::ModalAnswer<QWidget> answer([&messages](QWidget *modal) {
            if (auto *info = modal->findChild<QLabel *>(QStringLiteral("Info")))
                messages << info->text();
            modal->close();
        });
        password->setText(QStringLiteral("wrong"));
        // First a refusal at the user's bound of sessions: the server's text, and no try used.
        dialog.findChild<Tx11BitBtn *>(QStringLiteral("btnOk"))->click();
        EXPECT_EQ(dialog.Trials(), 3);
        EXPECT_TRUE(dialog.isVisible());
        for (int i = 1; i <= 3; ++i) {
            dialog.findChild<Tx11BitBtn *>(QStringLiteral("btnOk"))->click();
            EXPECT_EQ(dialog.Trials(), 3 - i);
            EXPECT_EQ(dialog.isVisible(), i < 3);
        }
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(messages, QStringList{BoundText} + QStringList(3, c.refused));
    }
}

// The keyboard alone: Enter in the password edit logs in with what was typed (a refusal first,
// then the right password), and Esc cancels.
TEST_F(LoginSession, EnterLogsInAndEscCancels)
{
    WriteIni(QStringLiteral("Login"), QStringLiteral("User name"), QStringLiteral("Admin"));
    struct Case
    {
        const char *name;
        QString script;
        QStringList typed; // one password per Enter; empty: Esc
        int result;
        int messages;
    };
    const Case cases[] = {
        {"Enter after a refusal and the right password", "NY", {"wrong", "123"}, QDialog::Accepted, 1},
        {"Esc", "", {}, QDialog::Rejected, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        Script = c.script;
        int messages = 0;
        vhtest::ModalAnswer<QWidget> answer([&messages](QWidget *modal) {
            ++messages;
            modal->close();
        });
        TSecLogin dialog;
        dialog.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
        dialog.activateWindow();
        auto *password = dialog.findChild<Tx11Edit *>(QStringLiteral("XPassword"));
        ASSERT_TRUE(vhtest::WaitUntil([&] { return password->hasFocus(); }));
        for (const QString &text : c.typed) {
            password->selectAll();
            QTest::keyClicks(password, text);
            EXPECT_EQ(password->text(), text);
            QTest::keyClick(password, Qt::Key_Return);
        }
        if (c.typed.isEmpty())
            QTest::keyClick(password, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), c.result);
        EXPECT_EQ(messages, c.messages);
        ASSERT_EQ(LoginParams.size(), c.typed.size());
        for (qsizetype i = 0; i < c.typed.size(); ++i)
            EXPECT_EQ(LoginParams[i].at(1).toString(), EncodeFreeText(c.typed[i]));
    }
}

} // namespace
