/*
 * Injects key presses and left clicks at the X server through the XTest extension. Both functions
 * return false before sending anything unless the platform is xcb and the shared call table has an
 * open display. They then send the press, wait while the program's events run, and send the
 * release, syncing after each step.
 */
#include "XServerKeys.h"

#include <QGuiApplication>
#include <QTest>

#include <dlfcn.h>

namespace {

// The few calls of libX11 and libXtst used, found at run time: the test machines have the
// libraries (the X server and the program need them) but not always their headers.
struct XCalls
{
    using OpenDisplay = void *(*)(const char *);
    using KeysymToKeycode = unsigned char (*)(void *, unsigned long);
    using FakeKeyEvent = int (*)(void *, unsigned int, int, unsigned long);
    using Sync = int (*)(void *, int);
    using FakeMotionEvent = int (*)(void *, int, int, int, unsigned long);
    using FakeButtonEvent = int (*)(void *, unsigned int, int, unsigned long);

    OpenDisplay openDisplay = nullptr;
    KeysymToKeycode keysymToKeycode = nullptr;
    FakeKeyEvent fakeKeyEvent = nullptr;
    Sync sync = nullptr;
    FakeMotionEvent fakeMotionEvent = nullptr;
    FakeButtonEvent fakeButtonEvent = nullptr;
    void *display = nullptr;

    // The display opens only when the four calls a key press needs were found. The two mouse calls
    // are left out of that test, so keys still work without them and ClickXServerMouse checks for
    // them itself.
    XCalls()
    {
        void *x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        void *xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!x11 || !xtst)
            return;
        openDisplay = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
        keysymToKeycode = reinterpret_cast<KeysymToKeycode>(dlsym(x11, "XKeysymToKeycode"));
        sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
        fakeKeyEvent = reinterpret_cast<FakeKeyEvent>(dlsym(xtst, "XTestFakeKeyEvent"));
        fakeMotionEvent = reinterpret_cast<FakeMotionEvent>(dlsym(xtst, "XTestFakeMotionEvent"));
        fakeButtonEvent = reinterpret_cast<FakeButtonEvent>(dlsym(xtst, "XTestFakeButtonEvent"));
        // A connection of its own, on the program's display.
        if (openDisplay && keysymToKeycode && sync && fakeKeyEvent)
            display = openDisplay(nullptr);
    }
};

XCalls &Calls()
{
    // Built once, on first use, so a failed load is not tried again.
    static XCalls calls;
    return calls;
}

} // namespace

bool PressXServerKey(unsigned long keySymbol, int holdMs)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    XCalls &x = Calls();
    if (!x.display)
        return false;
    // Code 0 means the keyboard map has no key for the symbol. No modifier is pressed, so a symbol
    // that needs Shift would come out unshifted.
    const unsigned int code = x.keysymToKeycode(x.display, keySymbol);
    if (code == 0)
        return false;
    x.fakeKeyEvent(x.display, code, 1, 0);
    // Without the sync the press could stay in the connection's buffer during the wait and arrive
    // together with the release. The 0 keeps queued events.
    x.sync(x.display, 0);
    QTest::qWait(holdMs);
    x.fakeKeyEvent(x.display, code, 0, 0);
    x.sync(x.display, 0);
    return true;
}

bool ClickXServerMouse(const QPoint &globalPoint)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    XCalls &x = Calls();
    if (!x.display || !x.fakeMotionEvent || !x.fakeButtonEvent)
        return false;
    // Screen -1: the screen the pointer is on (the virtual X server has one).
    x.fakeMotionEvent(x.display, -1, globalPoint.x(), globalPoint.y(), 0);
    x.sync(x.display, 0);
    // Gives the pointer's arrival time to be handled before the button goes down.
    QTest::qWait(50);
    const unsigned int leftButton = 1;
    x.fakeButtonEvent(x.display, leftButton, 1, 0);
    x.sync(x.display, 0);
    QTest::qWait(50);
    x.fakeButtonEvent(x.display, leftButton, 0, 0);
    x.sync(x.display, 0);
    return true;
}
