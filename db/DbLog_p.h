#pragma once

#include <QLoggingCategory>

// Messages of the database layer that have no caller to go to (a failed rollback in a
// destructor, a connection closed on the wrong thread).
Q_DECLARE_LOGGING_CATEGORY(lcDb)
