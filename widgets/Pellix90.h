#pragma once

// Window-side additions of the server's library: lightening a colour, the hand cursor and the
// unit's start-up. The multi-pattern Replace is window-free and lives in core/Pellix11_BiStrings.h.

#include <QColor>
#include <QCursor>

// Adds amount to each of red, green and blue, each clamped to 0...255; a negative amount
// darkens. The QColor form keeps the colour's alpha.
QColor LightenColor(const QColor &color, int amount);

// The same on a platform colour value (red in the lowest byte, then green and blue). A negative
// value is a system colour (0x80000000 + the system colour index), resolved through the
// application's palette first; an unknown index is black. The result is a plain RGB value.
qint32 LightenColor(qint32 color, int amount);

// The hand cursor the server's controls show.
QCursor HandCursor();

// The unit's start-up, once: the library's start-up and a fresh seed of the random generator.
// The time settings are those of FormatSettings(); keyboard layouts are not chosen on Linux.
void InitPellix90();
