#pragma once

#include "core/Pellix11.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <ostream>
#include <utility>

// Readable QString and QByteArray values in test failures.
void PrintTo(const QString &text, std::ostream *os);
void PrintTo(const QByteArray &bytes, std::ostream *os);

namespace vhtest {

// Sets the process reading order for the life of the object and restores the previous one.
class ReadingOrderScope
{
public:
    explicit ReadingOrderScope(bool rightToLeft);
    ~ReadingOrderScope();
    ReadingOrderScope(const ReadingOrderScope &) = delete;
    ReadingOrderScope &operator=(const ReadingOrderScope &) = delete;

private:
    bool m_previous;
};

// Sets the process's default locale (the one the converters read) for the life of the object.
class DefaultLocaleScope
{
public:
    explicit DefaultLocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocaleScope() { QLocale::setDefault(m_previous); }
    DefaultLocaleScope(const DefaultLocaleScope &) = delete;
    DefaultLocaleScope &operator=(const DefaultLocaleScope &) = delete;

private:
    QLocale m_previous;
};

// Points the trace log at a fresh folder for the life of the object; the program paths and the
// library's log switches come back as they were.
class TraceLogScope
{
public:
    TraceLogScope();
    ~TraceLogScope();
    TraceLogScope(const TraceLogScope &) = delete;
    TraceLogScope &operator=(const TraceLogScope &) = delete;

    // Everything written to the trace log so far.
    QString text() const;

private:
    QTemporaryDir m_dir;
    TAppPaths m_saved;
    bool m_debugLog;
    bool m_errorLog;
};

// Polls the condition, handling the thread's Qt events in between, until it holds or the time is
// up; true when it held.
bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000);

// Built with the sanitizers, their runtime opens a pipe to check memory before it trusts an
// object's dynamic type, and in a process left without descriptors it reports every object as
// invalid: tests that use up the descriptors cannot run there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerNeedsDescriptors = true;
#else
inline constexpr bool kSanitizerNeedsDescriptors = false;
#endif

// Built with AddressSanitizer, memory given back is held aside for a while (its quarantine, 256 MB
// by default) so that a late use of it is caught: the process's resident size then counts all it
// has used lately, and bounds on it say nothing there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitizerHoldsFreedMemory = true;
#else
inline constexpr bool kSanitizerHoldsFreedMemory = false;
#endif

// Two different TCP ports nobody listens on now; {0, 0} when none can be had.
std::pair<int, int> FreePorts();
int FreePort();

} // namespace vhtest
