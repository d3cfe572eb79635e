#pragma once

// The hooks of the server's database life cycle: the routines that the window side and later units
// complete (the language question, questions, progress windows, the new-connection wizard, the
// automatic backup, the upgrade window, the first open of a database). Until one is set, the
// routine writes a line to the daily log and takes the default.

#include "core/Common_Types_Setup.h"
#include "server/base/Common_Types_Server.h"

#include <QString>

#include <functional>
#include <optional>

class Tx11AdoConnection;

// One report of a progress window: opened (step 0), advanced (steps 1 to steps), closed.
struct TDbProgress
{
    QString caption;
    QString text; // the line in the language of the reading order
    int step = 0;
    int steps = 0;
    bool finished = false;
};

struct TDbLifeHooks
{
    // The language question of a first start: true for Arabic (right-to-left), nothing when the
    // user cancelled. Default: the current reading order.
    std::function<std::optional<bool>()> askLanguage;
    // A confirmation whose default answer is No (the window adds "Are you sure?"). Default: No.
    std::function<bool(const QString &question)> confirm;
    // The new-connection wizard: the settings it made, or nothing when cancelled. Default:
    // nothing.
    std::function<std::optional<TMMConnectionSettings>()> newConnectionWizard;
    // The automatic backup after start-up. Default: no backup.
    std::function<void(const TAppSetupDataRec &setup, const TMMConnectionSettings &settings,
                       Tx11AdoConnection &connection)>
        automaticBackup;
    // The progress window of the interactive routines. Default: the trace log.
    std::function<void(const TDbProgress &progress)> progress;
    // The upgrade window: shown while the version chain of an upgrade runs, then hidden.
    std::function<void(const QString &databaseName, bool shown)> upgradeWindow;
    // Runs once per database in the process, on the connection that opens it first while the
    // hook is set (the server checks the archive's storage then); other connections to the same
    // database wait until it is done. Default: nothing.
    std::function<void(Tx11AdoConnection &connection)> firstOpen;
};

// A copy of the hooks in force; each setter replaces one of them (an empty function restores
// the default). Safe from any thread.
TDbLifeHooks DbLifeHooks();
void SetDbLifeHooks(const TDbLifeHooks &hooks);
void SetAskLanguageHook(std::function<std::optional<bool>()> hook);
void SetConfirmHook(std::function<bool(const QString &question)> hook);
void SetNewConnectionWizardHook(std::function<std::optional<TMMConnectionSettings>()> hook);
void SetAutomaticBackupHook(
    std::function<void(const TAppSetupDataRec &, const TMMConnectionSettings &, Tx11AdoConnection &)> hook);
void SetProgressHook(std::function<void(const TDbProgress &)> hook);
void SetUpgradeWindowHook(std::function<void(const QString &databaseName, bool shown)> hook);
void SetFirstOpenHook(std::function<void(Tx11AdoConnection &connection)> hook);

// Runs the progress hook with the report (or its default, a trace-log line for each step).
void ReportDbProgress(const TDbProgress &progress);

// Runs the upgrade window hook (or its default, a daily-log line when shown).
void ShowUpgradeWindow(const QString &databaseName, bool shown);

// Runs the language question hook (or its default, the current reading order, with a daily-log
// line): true for Arabic (right-to-left), nothing when the user cancelled.
std::optional<bool> AskDbLanguage();

// Runs the confirm hook (or its default, No, with a daily-log line).
bool ConfirmDbQuestion(const QString &question);

// Reports the steps of an interactive routine to the progress hook; closes the window when it
// goes out of scope, whatever happened.
class TDbProgressSteps
{
public:
    TDbProgressSteps(bool shown, const QString &caption, const QString &text, int steps)
        : m_shown(shown),
          m_report{caption, text, 0, steps, false}
    {
        report();
    }
    ~TDbProgressSteps()
    {
        m_report.finished = true;
        report();
    }
    TDbProgressSteps(const TDbProgressSteps &) = delete;
    TDbProgressSteps &operator=(const TDbProgressSteps &) = delete;

    void step()
    {
        ++m_report.step;
        report();
    }

private:
    void report() const
    {
        if (m_shown)
            ReportDbProgress(m_report);
    }

    bool m_shown;
    TDbProgress m_report;
};
