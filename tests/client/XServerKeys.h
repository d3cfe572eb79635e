#pragma once

#include <QPoint>

// Keys and mouse clicks sent through the X server, as a keyboard and a mouse send them: the server gives each press and
// each release to the window that has its input focus at that moment (as the window manager set it), and repeats a key
// held down as a keyboard's auto-repeat does. Only for a program on an X display (the xcb platform); the X libraries
// (libX11 and the XTest extension's libXtst) are loaded when first used.

// Presses the key given as an X key symbol (0xff1b: Escape), holds it for the time given while
// the program's events run, and releases it. False when there is no X server to send it through.
bool PressXServerKey(unsigned long keySymbol, int holdMs);

// Moves the pointer to the point of the screen (global coordinates) and clicks the left button
// there, as a mouse does: the window manager sees the click before the program (a click into a
// window it does not hold as active activates it first). False when there is no X server.
bool ClickXServerMouse(const QPoint &globalPoint);
