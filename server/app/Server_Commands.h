#pragma once

// The administration steps of the server's windows, run from the server program's command line
// without a desktop and without starting the services: the program does the one step on the
// settings files beside it, writes it to the daily log and to stderr, and ends (exit code 0 when
// the step was done, 1 when it failed, 2 when the command line is not understood).
//
//   VarnholdSvr --backup-now [--database NAME]       the day's backup (rows and stored files)
//   VarnholdSvr --backup-count N [--database NAME]   archives kept (Settings row 5; 0 keeps all)
//   VarnholdSvr --backup-folder DIR [--database NAME] the backup folder (Settings row 4)
//   VarnholdSvr --restore ARCHIVE [--database NAME]  rows and stored files from a backup archive
//   VarnholdSvr --migrate FILE.db --to-postgres [--database NAME]
//                                 a database file into a new PostgreSQL database (its files follow)
//   VarnholdSvr --repair [--database NAME]           compact a database file / VACUUM FULL
//   VarnholdSvr --attach DUMP --database NAME         a pg_dump archive as a new database
//   VarnholdSvr --help
//
// NAME is the server's default database when left out. The migration's and the attach's target
// is on the PostgreSQL server of [Port] (ServerName, SQLUsr, password).

#include <QStringList>

#include <optional>

// The exit code of the step the arguments (without the program's name) ask for; nothing when
// they ask for none (the server then starts as usual).
std::optional<int> RunServerCommand(const QStringList &arguments);

// The command line's help text.
QString ServerCommandsHelp();
