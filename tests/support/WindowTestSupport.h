#pragma once

#include "support/TestSupport.h"

#include <QWidget>

namespace vhtest {

// Shows the window and waits until it is the active one; false when it never becomes active.
inline bool ShowActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    return WaitUntil([&] { return window.isActiveWindow(); });
}

} // namespace vhtest
