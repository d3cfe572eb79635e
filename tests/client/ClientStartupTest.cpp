// The start-up sequence with scripted steps: the connection dialog after each failed connect,
// the exact version check, the login and the database type, each ending the program where it
// fails, also where its server call raises.

#include "client/Client_Startup.h"
#include "core/Exception.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Runs the start-up sequence with every step replaced by a callback that logs its name and returns
// a scripted outcome. RunStartupSequence decides which callbacks run and in what order; each case
// then checks both the returned result and the complete log. Because the whole log is compared, a
// step that runs after the sequence should have ended fails the case just as a missing one does.
TEST(ClientStartup, EachStepEndsTheProgramWhereItFails)
{
    struct Case
    {
        const char *name;
        QString connects; // one letter per connect: Y connected, N failed
        QString dialogs; // one letter per connection dialog: Y Ok, N cancelled
        // What GetVersion returns; left empty in the cancelled case, which ends before the version
        // is asked for.
        QString version;
        bool login;
        bool databaseType;
        TStartupResult result;
        // The expected log in call order. Status and error entries carry their text after the
        // prefix.
        QStringList steps;
        // Only the version and type callbacks look at this. The default lets the other cases leave
        // it out.
        QString raises = {}; // the step whose server call fails
    };
    // The log of a full run. The last entry ends in a blank because the status text is set to an
    // empty string once the database type is known.
    const QStringList all = {"connect", "version", "status Log into archiving...", "login", "type", "status "};
    const Case cases[] = {
        {"everything succeeds", "Y", "", "1.0.13", true, true, TStartupResult::LoggedIn, all},
        {"the dialog until a connect succeeds", "NNY", "YY", "1.0.13", true, true, TStartupResult::LoggedIn,
         QStringList{"connect", "dialog", "connect", "dialog"} + all},
        {"the dialog cancelled",
         "NN",
         "YN",
         "",
         true,
         true,
         TStartupResult::ConnectionCancelled,
         {"connect", "dialog", "connect", "dialog"}},
        {"another version",
         "Y",
         "",
         "1.0.12",
         true,
         true,
         TStartupResult::VersionMismatch,
         {"connect", "version", "error The Server version and client version are not the same."}},
        {"the version with a trailing blank",
         "Y",
         "",
         "1.0.13 ",
         true,
         true,
         TStartupResult::VersionMismatch,
         {"connect", "version", "error The Server version and client version are not the same."}},
        {"the login refused",
         "Y",
         "",
         "1.0.13",
         false,
         true,
         TStartupResult::LoginFailed,
         {"connect", "version", "status Log into archiving...", "login"}},
        {"no database type",
         "Y",
         "",
         "1.0.13",
         true,
         false,
         TStartupResult::DatabaseTypeFailed,
         {"connect", "version", "status Log into archiving...", "login", "type"}},
        {"the version call fails",
         "Y",
         "",
         "1.0.13",
         true,
         true,
         TStartupResult::CallFailed,
         {"connect", "version", "error Connection lost"},
         "version"},
        {"the database type call fails",
         "Y",
         "",
         "1.0.13",
         true,
         true,
         TStartupResult::CallFailed,
         {"connect", "version", "status Log into archiving...", "login", "type", "error Connection lost"},
         "type"},
    };
    // The expected messages are the English ones, so this scope has to last for the whole loop.
    vhtest::ReadingOrderScope english(false);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        int connect = 0;
        int dialog = 0;
        // An empty raises equals neither step name passed in, so those cases never throw.
        const auto raiseAt = [&c](const char *step) {
            if (c.raises == QLatin1String(step))
                throw Exception(QStringLiteral("Connection lost"));
        };
        TStartupSteps steps;
        steps.ConnectToServer = [&] {
            seen << "connect";
            // Each connect uses up one letter, so the string needs as many letters as the case has
            // connects: NNY fails at index 0 and 1 and succeeds at 2, with the two dialogs of YY
            // in between.
            return c.connects.at(connect++) == u'Y';
        };
        steps.ShowSetupConnection = [&] {
            seen << "dialog";
            return c.dialogs.at(dialog++) == u'Y';
        };
        steps.GetVersion = [&] {
            seen << "version";
            // Called after logging, so the failing step still appears in the list ahead of its
            // error entry.
            raiseAt("version");
            return c.version;
        };
        steps.ShowLogin = [&] {
            seen << "login";
            return c.login;
        };
        steps.InitDatabaseType = [&] {
            seen << "type";
            raiseAt("type");
            return c.databaseType;
        };
        steps.SetStatusText = [&](const QString &text) { seen << "status " + text; };
        steps.ShowError = [&](const QString &text) { seen << "error " + text; };
        // For a raising step this also shows that the exception is turned into CallFailed, with
        // its message passed to ShowError, and does not escape the sequence.
        EXPECT_EQ(RunStartupSequence(steps), c.result);
        EXPECT_EQ(seen, c.steps);
    }
}

} // namespace
