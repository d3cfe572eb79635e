#include "core/Exception.h"

#include <atomic>

namespace {

std::atomic<bool> g_rightToLeft{false};

} // namespace

QString ErrorText(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Exception *>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

bool IsRightToLeft()
{
    return g_rightToLeft.load(std::memory_order_relaxed);
}

void SetRightToLeft(bool rightToLeft)
{
    g_rightToLeft.store(rightToLeft, std::memory_order_relaxed);
}

QString BiText(const QString &arabic, const QString &english)
{
    return IsRightToLeft() ? arabic : english;
}
