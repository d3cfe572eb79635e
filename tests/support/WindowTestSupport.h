#pragma once

#include "core/Exception.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Widgets.h"

#include <QWidget>

namespace vhtest {

// Shows the window and waits until it is the active one; false when it never becomes active.
inline bool ShowActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    return WaitUntil([&] { return window.isActiveWindow(); });
}

// The application's reading order for a test (the core's and the window side's together); the
// previous one comes back after.
class AppLanguage
{
public:
    explicit AppLanguage(bool rightToLeft) : m_previous(IsRightToLeft()) { SetAppReadingOrder(rightToLeft); }
    ~AppLanguage() { SetAppReadingOrder(m_previous); }
    AppLanguage(const AppLanguage &) = delete;
    AppLanguage &operator=(const AppLanguage &) = delete;

private:
    bool m_previous;
};

} // namespace vhtest
