#include "widgets/Pellix90.h"

#include "core/Pellix11.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>

namespace {

struct SystemColorRole
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

constexpr QPalette::ColorGroup kActive = QPalette::Active;

// The palette entry standing for each system colour index (0-30); index 25 is unused.
constexpr std::array<SystemColorRole, 31> kSystemColors = {{
    {kActive, QPalette::Button}, // scroll bar
    {kActive, QPalette::Window}, // desktop
    {kActive, QPalette::Highlight}, // active caption
    {kActive, QPalette::Mid}, // inactive caption
    {kActive, QPalette::Window}, // menu
    {kActive, QPalette::Base}, // window
    {kActive, QPalette::Shadow}, // window frame
    {kActive, QPalette::WindowText}, // menu text
    {kActive, QPalette::Text}, // window text
    {kActive, QPalette::HighlightedText}, // caption text
    {kActive, QPalette::Window}, // active border
    {kActive, QPalette::Window}, // inactive border
    {kActive, QPalette::Dark}, // application workspace
    {kActive, QPalette::Highlight}, // highlight
    {kActive, QPalette::HighlightedText}, // highlighted text
    {kActive, QPalette::Button}, // button face
    {kActive, QPalette::Dark}, // button shadow
    {QPalette::Disabled, QPalette::Text}, // grey text
    {kActive, QPalette::ButtonText}, // button text
    {QPalette::Inactive, QPalette::Text}, // inactive caption text
    {kActive, QPalette::Light}, // button highlight
    {kActive, QPalette::Shadow}, // 3D dark shadow
    {kActive, QPalette::Midlight}, // 3D light
    {kActive, QPalette::ToolTipText}, // info text
    {kActive, QPalette::ToolTipBase}, // info background
    {kActive, QPalette::NoRole}, // (unused)
    {kActive, QPalette::Link}, // hot light
    {kActive, QPalette::Highlight}, // gradient active caption
    {kActive, QPalette::Mid}, // gradient inactive caption
    {kActive, QPalette::Highlight}, // menu highlight
    {kActive, QPalette::Window}, // menu bar
}};

QColor systemColor(int index)
{
    if (index < 0 || index >= int(kSystemColors.size()) || kSystemColors[index].role == QPalette::NoRole)
        return QColor(Qt::black);
    const SystemColorRole &entry = kSystemColors[index];
    return QGuiApplication::palette().color(entry.group, entry.role);
}

// The colour of a platform value: a negative value names a system colour by its low byte.
QColor colorFromValue(qint32 value)
{
    if (value < 0)
        return systemColor(value & 0xFF);
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int addClamped(int part, int amount)
{
    return int(std::clamp<qint64>(qint64(part) + amount, 0, 255));
}

} // namespace

QColor LightenColor(const QColor &color, int amount)
{
    const QColor rgb = color.isValid() ? color.toRgb() : QColor(Qt::black);
    return QColor(addClamped(rgb.red(), amount), addClamped(rgb.green(), amount), addClamped(rgb.blue(), amount),
                  rgb.alpha());
}

qint32 LightenColor(qint32 color, int amount)
{
    const QColor lighter = LightenColor(colorFromValue(color), amount);
    return qint32(lighter.red() | (lighter.green() << 8) | (lighter.blue() << 16));
}

QCursor HandCursor()
{
    return QCursor(Qt::PointingHandCursor);
}

void InitPellix90()
{
    static std::once_flag once;
    std::call_once(once, [] {
        InitLibrary();
        std::srand(static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
    });
}
