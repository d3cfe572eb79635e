#pragma once

// The program paths a test program starts with: a program of the test's name in a temporary
// folder, removed at the end of the run, so that what a test writes beside "the program" (the
// daily log, the library's trace log, settings) never lands in the folder the tests run from
// (a source tree). Fixtures that set paths of their own put these back afterwards.

#include "core/Pellix11.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vhtest {

inline void UseTemporaryAppPaths(const QTemporaryDir &folder)
{
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    SetAppPaths(AppPathsFor(folder.filePath(name.isEmpty() ? QStringLiteral("test") : name)));
}

} // namespace vhtest
