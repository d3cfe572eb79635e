/*
 * Runs the client's start-up as a fixed chain of steps supplied by the caller, and holds the
 * bilingual messages shown on the way. RunSteps connects, compares versions, logs in and sets the
 * database type, stopping at the first step that fails with a result naming it. RunStartupSequence
 * wraps it and turns exceptions into CallFailed.
 */
#include "client/Client_Startup.h"

#include "core/Common_Types.h"
#include "core/Exception.h"

const TxBiStrings &ClientMainMessages()
{
    // Built once, on the first call, and shared by later callers through the returned reference.
    static const TxBiStrings messages = [] {
        TxBiStrings table;
        const auto add = [&table](qint32 id, const char16_t *arabic, const char16_t *english) {
            table.Add(id, QString::fromUtf16(arabic), QString::fromUtf16(english), TxAddPolicy::Replace);
        };
        add(1, u"سيتم إنهاء العمل بالبرنامج.", u"Attempt to end the program.");
        add(2, u"الإتصال بالمضيف...", u"Connecting to host...");
        add(3, u"تسجيل الدخول إلى الأرشيف...", u"Log into archiving...");
        add(4, u"الواجهه إنجليزى English Interface", u"الواجهه عربى Arabic interface");
        add(5, u"سيتم إغلاق البرنامج لعمل التغيير فى اللغة", u"The program wil be closed to take effect.");
        add(6, u"اصدار  الخادم ليس هو اصدار البرنامج  ", u"The Server version and client version are not the same.");
        return table;
    }();
    return messages;
}

QString ClientMainMessage(int id)
{
    return ClientMainMessages().GetText(id);
}

namespace {

TStartupResult RunSteps(const TStartupSteps &steps)
{
    // Each failed connection opens the setup dialog, and the loop ends only on success or when
    // that dialog returns false.
    while (!steps.ConnectToServer()) {
        if (!steps.ShowSetupConnection())
            return TStartupResult::ConnectionCancelled;
    }
    // Checked before login, so a client of a different version never reaches the login step.
    if (steps.GetVersion() != AppVersion()) {
        steps.ShowError(ClientMainMessage(6));
        return TStartupResult::VersionMismatch;
    }
    steps.SetStatusText(ClientMainMessage(3));
    if (!steps.ShowLogin())
        return TStartupResult::LoginFailed;
    if (!steps.InitDatabaseType())
        return TStartupResult::DatabaseTypeFailed;
    steps.SetStatusText(QString());
    return TStartupResult::LoggedIn;
}

} // namespace

TStartupResult RunStartupSequence(const TStartupSteps &steps)
{
    // A server call that fails on the way (the version, the database type) leaves nobody logged
    // in: its error is shown and the program ends like any other failed step.
    try {
        return RunSteps(steps);
    } catch (const EAbort &) {
        // An abort ends the sequence silently, unlike the handler below, which shows the error
        // text first.
        return TStartupResult::CallFailed;
    } catch (const std::exception &error) {
        steps.ShowError(ErrorText(error));
        return TStartupResult::CallFailed;
    }
}
