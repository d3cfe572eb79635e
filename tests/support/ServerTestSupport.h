#pragma once

// Helpers of the server tests: a temporary program folder (settings file, Database.ini, daily
// logs) and the tables the connection tests work on.

#include "core/Pellix11.h"

#include <QString>
#include <QTemporaryDir>

class TDbConnection;

namespace vhtest {

// Makes a new empty folder the program's folder for the life of the object, so that settings
// files and logs of a test never touch anything else; the previous paths come back after.
class ProgramFolderScope
{
public:
    ProgramFolderScope();
    ~ProgramFolderScope();
    ProgramFolderScope(const ProgramFolderScope &) = delete;
    ProgramFolderScope &operator=(const ProgramFolderScope &) = delete;

    // The folder, with a trailing "/".
    QString path() const { return AppPaths().AppPath; }
    // Everything written to today's daily log so far.
    QString dailyLog() const;

private:
    QTemporaryDir m_folder;
    TAppPaths m_previous;
};

// Makes the database's Settings table as the schema describes it.
void CreateSettingsTable(TDbConnection &connection);

// The whole content of a text file; empty when it cannot be read.
QString ReadTextFile(const QString &fileName);

} // namespace vhtest
