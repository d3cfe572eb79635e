// The connection dialog offscreen: what it shows from the stored settings in both languages,
// and what each command tests and stores. Its tests open fake links, so no server is needed.
// With VH_SCREENSHOT_DIR set, the dialog is saved there in each language for a person to look at.

#include "client/DM.h"
#include "client/app/Setup_Connection.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace {

using vhtest::FakeServerScope;

// A key that was never stored reads as an empty text, which the tests use to show that a command
// left it alone.
QString Stored(const QString &key)
{
    return ReadIni(QStringLiteral("Connection"), key).toString();
}

void Store(const QString &key, const QVariant &value)
{
    WriteIni(QStringLiteral("Connection"), key, value);
}

class SetupConnection : public ::testing::Test
{
protected:
    // Finds a control by its object name and type, so renaming one in the dialog breaks the tests
    // that use it. A missing control is reported by name here; EXPECT is used because ASSERT can't
    // stand in a function that returns a value.
    template <class W>
    W *child(QWidget &dialog, const char *name)
    {
        W *widget = dialog.findChild<W *>(QString::fromLatin1(name));
        EXPECT_TRUE(widget) << name;
        return widget;
    }

    // Clicks the button and collects the text of every message box it leads to.
    QStringList click(TSetupConnection &dialog, const char *button)
    {
        QStringList messages;
        // Has to be in place before the click: a modal box keeps click() from returning until it
        // is closed, so nothing after that line could answer it.
        vhtest::ModalAnswer<QWidget> answer([&messages](QWidget *modal) {
            // A message may come in a standard box or in a dialog with a label named "Info". Any
            // other modal window is closed without adding a text.
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                messages << box->text();
            else if (auto *info = modal->findChild<QLabel *>(QStringLiteral("Info")))
                messages << info->text();
            // Closing the window lets the command go on, so one click can pass through several
            // boxes and gather them in order.
            modal->close();
        });
        child<Tx11BitBtn>(dialog, button)->click();
        // Handles what the command left in the event queue before the messages are handed back.
        QCoreApplication::processEvents();
        return messages;
    }

    vhtest::ServerPortsScope ports;
    vhtest::TraceLogScope folder; // a fresh program folder and settings file
    FakeServerScope server;
};

TEST_F(SetupConnection, ShowsTheStoredSettingsInBothLanguages)
{
    Store(QStringLiteral("TCP"), 2100);
    Store(QStringLiteral("HTTP"), 8090);
    // Type 1 is the network choice: below, its button is checked and its panel is the only one of
    // the three enabled.
    Store(QStringLiteral("Type"), 1);
    Store(QStringLiteral("Host"), QStringLiteral("office-server"));
    Store(QStringLiteral("Path"), QStringLiteral("vh"));
    // The database name and the engine are stored as letter pairs, unlike the fields above. Stored
    // as plain text they would not come back as "Branch" and the Access choice.
    Store(QStringLiteral("DatabaseName"), LetterPairEncode(QStringLiteral("Branch")));
    Store(QStringLiteral("DBtype"), LetterPairEncode(QStringLiteral("Access")));
    struct Case
    {
        bool arabic;
        QString ok, caption;
        const char *shot;
    };
    const Case cases[] = {
        {false, QStringLiteral("Ok"), QStringLiteral("Network"), "setup-connection-en.png"},
        {true, QStringLiteral("موافق"), QStringLiteral("شبكة محلية"), "setup-connection-ar.png"},
    };
    // Empty when the variable is not set, and then no picture is written.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shot);
        // Set before the dialog is made, so that its texts and direction are those of the case
        // from the start.
        vhtest::ReadingOrderScope order(c.arabic);
        TSetupConnection dialog;
        dialog.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.layoutDirection(), c.arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(child<Tx11BitBtn>(dialog, "btnOk")->text(), c.ok);
        EXPECT_EQ(child<Tx11RadioButton>(dialog, "rrNetwork")->text(), c.caption);
        EXPECT_TRUE(child<Tx11RadioButton>(dialog, "rrNetwork")->isChecked());
        // The type decides which panel can be used; the other two stay visible to the test but
        // disabled.
        EXPECT_TRUE(child<QWidget>(dialog, "pNetwork")->isEnabled());
        EXPECT_FALSE(child<QWidget>(dialog, "pLocal")->isEnabled());
        EXPECT_FALSE(child<QWidget>(dialog, "pWeb")->isEnabled());
        EXPECT_EQ(child<Tx11Edit>(dialog, "xTCP2")->text(), QStringLiteral("2100"));
        EXPECT_EQ(child<Tx11Edit>(dialog, "xHTTP")->text(), QStringLiteral("8090"));
        EXPECT_EQ(child<Tx11Edit>(dialog, "xHost2")->text(), QStringLiteral("office-server"));
        EXPECT_EQ(child<Tx11Edit>(dialog, "xPath")->text(), QStringLiteral("vh"));
        EXPECT_EQ(child<Tx11Edit>(dialog, "btnDbName")->text(), QStringLiteral("Branch"));
        EXPECT_TRUE(child<Tx11RadioButton>(dialog, "rbIsAccess")->isChecked());
        EXPECT_EQ(child<Tx11Edit>(dialog, "txtMasterPassword")->text(), QString()); // never pre-filled
        if (!shots.isEmpty()) {
            // The folder is made when it is missing, and a failure to make it ends the test before
            // a picture is saved.
            ASSERT_TRUE(QDir().mkpath(shots));
            EXPECT_TRUE(dialog.grab().save(QDir(shots).filePath(QLatin1String(c.shot))));
        }
    }
}

// A stored type the dialog does not know checks no type button; no stored engine selects the
// server engine; no stored database shows the default name.
TEST_F(SetupConnection, UnknownStoredTypeChecksNoButton)
{
    // The only setting stored here. The fixture's settings file is fresh, so the engine and the
    // database name are missing and their defaults show.
    Store(QStringLiteral("Type"), 3);
    TSetupConnection dialog;
    dialog.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
    for (const char *name : {"rrLocal", "rrNetwork", "rrWeb"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(child<Tx11RadioButton>(dialog, name)->isChecked());
        // The buttons must stay usable, so that the user can still pick a type when the stored one
        // means nothing.
        EXPECT_TRUE(child<Tx11RadioButton>(dialog, name)->isEnabled());
    }
    EXPECT_TRUE(child<Tx11RadioButton>(dialog, "rbSQLServer")->isChecked());
    EXPECT_EQ(child<Tx11Edit>(dialog, "btnDbName")->text(), QStringLiteral("DozadaVE"));
}

// Which command stores what: "Ok" stores the connection fields after the first test and the
// database choice only after the second; "Create DB" sends "New" with the master password and
// stores the connection fields only; blank fields stop a command before any test.
TEST_F(SetupConnection, SavingRules)
{
    struct Case
    {
        const char *name;
        const char *button;
        QString database, master;
        int refuseOpen; // which open the server refuses (1-based; 0 none)
        // The mode sent with each open that went through, in order. A refused open is not
        // recorded: with the second one refused the list holds a single "Exist", with the first
        // one refused it is empty.
        QStringList modes;
        // accepted is whether the dialog closed with Ok; databaseStored is whether the typed name
        // replaced "Old". Creating a database does neither, though its open succeeds.
        bool accepted, databaseStored;
        QString message;
    };
    const QString exist = QStringLiteral("Exist");
    const Case cases[] = {
        {"Ok, both tests pass", "btnOk", QStringLiteral("Main"), QString(), 0, {exist, exist}, true, true, QString()},
        {"Ok, the second test fails",
         "btnOk",
         QStringLiteral("Main"),
         QString(),
         2,
         {exist},
         false,
         false,
         QStringLiteral("no such database")},
        {"Ok, the first test fails",
         "btnOk",
         QStringLiteral("Main"),
         QString(),
         1,
         {},
         false,
         false,
         QStringLiteral("no such database")},
        {"Create DB",
         "btnCreateDB",
         QStringLiteral("Fresh"),
         QStringLiteral("735"),
         0,
         {QStringLiteral("New")},
         false,
         false,
         QStringLiteral("DB Created تم انشاء قاعدة البيانات")},
        {"Ok without a database name",
         "btnOk",
         QStringLiteral("  "),
         QString(),
         0,
         {},
         false,
         false,
         QStringLiteral("Please complete the Database name")},
        {"Create DB without a master password",
         "btnCreateDB",
         QStringLiteral("Fresh"),
         QString(),
         0,
         {},
         false,
         false,
         QStringLiteral("Please Enter master db passoword")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new settings file for each case. Otherwise the port and host stored by the first case
        // would still be there when a later case expects them empty.
        vhtest::TraceLogScope fresh;
        // A known earlier name, so that an untouched setting can be told from one that was stored
        // or cleared.
        Store(QStringLiteral("DatabaseName"), LetterPairEncode(QStringLiteral("Old")));
        server.OtherOpens.clear();
        int opens = 0;
        server.OnOtherOpen = [&](const TRpcConnectionParams &) {
            // The count goes up before it is compared, so the first open is 1. With refuseOpen 2
            // the first test passes and the second throws; with 0 nothing is ever refused.
            if (++opens == c.refuseOpen)
                throw Exception(QStringLiteral("no such database"));
        };
        TSetupConnection dialog;
        dialog.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
        // Chosen by hand because no type is stored in the fresh file. It also makes the port and
        // host typed next the ones that count.
        child<Tx11RadioButton>(dialog, "rrNetwork")->setChecked(true);
        child<Tx11Edit>(dialog, "xTCP2")->setText(QStringLiteral("2200"));
        child<Tx11Edit>(dialog, "xHost2")->setText(QStringLiteral("srv"));
        child<Tx11Edit>(dialog, "xPath")->setText(QStringLiteral("ignored"));
        child<Tx11Edit>(dialog, "btnDbName")->setText(c.database);
        child<Tx11Edit>(dialog, "txtMasterPassword")->setText(c.master);
        child<Tx11RadioButton>(dialog, "rbIsAccess")->setChecked(true);

        const QStringList messages = click(dialog, c.button);
        // The list must match in full, so a command that works without a message may not show any
        // box.
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted);
        QStringList modes;
        for (const TRpcConnectionParams &params : server.OtherOpens) {
            // The choices made in the dialog travel packed in the user field of the connection, so
            // they are unpacked before they are compared.
            const TAuthUserFields user = DecodeAuthUserFields(params.user);
            modes << user.Mode;
            EXPECT_EQ(params.host, QStringLiteral("srv"));
            EXPECT_EQ(params.port, 2200);
            // True even for the Ok cases, where the password is empty: the field is sent with the
            // others whether or not it was filled in.
            EXPECT_TRUE(user.HasMasterPassword);
            EXPECT_EQ(user.MasterPassword, c.master);
            EXPECT_EQ(user.DbKind, QStringLiteral("Access"));
        }
        EXPECT_EQ(modes, c.modes);
        // One open that went through is enough for the connection fields to be stored. With the
        // second test refused, port 2200 and host "srv" are kept although the dialog stays open
        // and the database name is still "Old".
        const bool tested = !server.OtherOpens.isEmpty();
        EXPECT_EQ(Stored(QStringLiteral("TCP")), tested ? QStringLiteral("2200") : QString());
        EXPECT_EQ(Stored(QStringLiteral("Host")), tested ? QStringLiteral("srv") : QString());
        EXPECT_EQ(Stored(QStringLiteral("Path")), QString()); // kept only for the internet
        EXPECT_EQ(LetterPairDecode(Stored(QStringLiteral("DatabaseName"))),
                  c.databaseStored ? c.database : QStringLiteral("Old"));
        // True only for the first case, where the modes above show two opens, so both elements can
        // be read.
        if (c.databaseStored) {
            // The two tests differ in the site name: the first carries the connection test's tag,
            // the second leaves it empty.
            EXPECT_EQ(DecodeAuthUserFields(server.OtherOpens[0].user).SiteName, ConnectionTestTag());
            EXPECT_EQ(DecodeAuthUserFields(server.OtherOpens[1].user).SiteName, QString());
            EXPECT_EQ(LetterPairDecode(Stored(QStringLiteral("DBtype"))), QStringLiteral("Access"));
            // After storing, the settings file may be read by its owner only.
            EXPECT_TRUE(vhtest::IsOwnerOnly(AppPaths().IniFileName));
        }
    }
}

} // namespace
