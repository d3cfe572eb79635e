/*
 * Turns a caught error into its text and picks the Arabic or English text of a pair. The reading
 * order is the thread's own flag while one is in force, else the process-wide one, for reading and
 * setting alike.
 */
#include "core/Exception.h"

#include <atomic>

namespace {

// Relaxed access is enough: no other data is published through this flag.
std::atomic<bool> g_rightToLeft{false};

// The reading order of this thread while a TThreadReadingOrder is in force on it.
thread_local bool *t_rightToLeft = nullptr;

} // namespace

QString ErrorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

bool IsRightToLeft()
{
    if (t_rightToLeft)
        return *t_rightToLeft;
    return g_rightToLeft.load(std::memory_order_relaxed);
}

bool HasThreadReadingOrder()
{
    return t_rightToLeft != nullptr;
}

void SetRightToLeft(bool rightToLeft)
{
    if (t_rightToLeft)
        *t_rightToLeft = rightToLeft;
    else
        g_rightToLeft.store(rightToLeft, std::memory_order_relaxed);
}

TThreadReadingOrder::TThreadReadingOrder(bool &rightToLeft) : m_previous(t_rightToLeft)
{
    t_rightToLeft = &rightToLeft;
}

TThreadReadingOrder::~TThreadReadingOrder()
{
    t_rightToLeft = m_previous;
}

QString BiText(const QString &arabic, const QString &english)
{
    return IsRightToLeft() ? arabic : english;
}
