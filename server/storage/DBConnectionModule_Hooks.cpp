/*
 * Keeps one set of callbacks for the whole process behind a mutex and runs them for the database
 * routines. Setters replace callbacks under the lock; the routines that run one copy the set, let
 * the lock go and call their copy. A hook may therefore set or read hooks itself without a
 * deadlock, and one that was just replaced may still be running.
 */
#include "server/storage/DBConnectionModule_Hooks.h"

#include "core/Common_Types_Services.h"
#include "core/Exception.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"

#include <mutex>

namespace {

struct HookStore
{
    std::mutex mutex;
    TDbLifeHooks hooks;
};

HookStore &hookStore()
{
    // Built at the first call, which C++ makes thread-safe, so the order of static initialisation
    // does not matter.
    static HookStore store;
    return store;
}

// The member pointer selects the field. Member is deduced from both arguments, so a setter's
// parameter must have exactly the field's type.
template <typename Member>
void SetHook(Member TDbLifeHooks::*member, Member hook)
{
    HookStore &store = hookStore();
    const std::lock_guard locker(store.mutex);
    store.hooks.*member = std::move(hook);
}

} // namespace

std::optional<bool> AskDbLanguage()
{
    const auto hook = DbLifeHooks().askLanguage;
    if (hook)
        return hook();
    WriteLogLine(QStringLiteral("Language question: no window to ask; the current language stays."));
    return IsRightToLeft();
}

bool ConfirmDbQuestion(const QString &question)
{
    const auto hook = DbLifeHooks().confirm;
    if (hook)
        return hook(question);
    // With No as the answer, CompactJetDatabase returns before it touches the file.
    WriteLogLine(question + QStringLiteral(" - no window to ask; the answer is No."));
    return false;
}

TDbLifeHooks DbLifeHooks()
{
    HookStore &store = hookStore();
    const std::lock_guard locker(store.mutex);
    return store.hooks;
}

// Replaces the whole set at once: a field left empty here loses its earlier hook.
void SetDbLifeHooks(const TDbLifeHooks &hooks)
{
    HookStore &store = hookStore();
    const std::lock_guard locker(store.mutex);
    store.hooks = hooks;
}

void SetAskLanguageHook(std::function<std::optional<bool>()> hook)
{
    SetHook(&TDbLifeHooks::askLanguage, std::move(hook));
}

void SetConfirmHook(std::function<bool(const QString &)> hook)
{
    SetHook(&TDbLifeHooks::confirm, std::move(hook));
}

void SetNewConnectionWizardHook(std::function<std::optional<TMMConnectionSettings>()> hook)
{
    SetHook(&TDbLifeHooks::newConnectionWizard, std::move(hook));
}

void SetAutomaticBackupHook(
    std::function<void(const TAppSetupDataRec &, const TMMConnectionSettings &, Tx11AdoConnection &)> hook)
{
    SetHook(&TDbLifeHooks::automaticBackup, std::move(hook));
}

void ReportDbProgress(const TDbProgress &progress)
{
    const auto hook = DbLifeHooks().progress;
    if (hook) {
        hook(progress);
        return;
    }
    // The closing report repeats the last step, so it gets no line. A TDbProgressSteps of 3 steps,
    // run to its end, logs (0/3) to (3/3).
    if (progress.finished)
        return;
    WriteLog(progress.caption + QStringLiteral(": ") + progress.text
             + QStringLiteral(" (%1/%2)").arg(progress.step).arg(progress.steps));
}

void SetProgressHook(std::function<void(const TDbProgress &)> hook)
{
    SetHook(&TDbLifeHooks::progress, std::move(hook));
}

void SetUpgradeWindowHook(std::function<void(const QString &, bool)> hook)
{
    SetHook(&TDbLifeHooks::upgradeWindow, std::move(hook));
}

void SetFirstOpenHook(std::function<void(Tx11AdoConnection &)> hook)
{
    SetHook(&TDbLifeHooks::firstOpen, std::move(hook));
}

void ShowUpgradeWindow(const QString &databaseName, bool shown)
{
    const auto hook = DbLifeHooks().upgradeWindow;
    if (hook) {
        hook(databaseName, shown);
        return;
    }
    if (shown)
        WriteLogLine(SvrText(TSvrText::ProgramUpgrade, databaseName));
}
