#pragma once

// The client's start-up sequence, run by the main form once at start and again on a change of
// user: connect (showing the connection dialog after each failure), check the server's version,
// log in, find the database type. The steps are given by the caller, so that the main form
// passes the real ones and tests pass their own.

#include "core/Pellix11_BiStrings.h"

#include <QString>

#include <functional>

// The main form's numbered texts:
//   1 ending the program, 2 connecting, 3 logging in, 4 the language button's offer,
//   5 the program closes for the language switch, 6 the server runs another version.
const TxBiStrings &ClientMainMessages();
// The text of the number in the current language.
QString ClientMainMessage(int id);

struct TStartupSteps
{
    std::function<bool()> ConnectToServer;
    std::function<bool()> ShowSetupConnection; // true when the dialog closed with Ok
    std::function<QString()> GetVersion;
    std::function<bool()> ShowLogin;
    std::function<bool()> InitDatabaseType;
    std::function<void(const QString &)> SetStatusText;
    std::function<void(const QString &)> ShowError;
};

enum class TStartupResult {
    LoggedIn,
    ConnectionCancelled,
    VersionMismatch,
    LoginFailed,
    DatabaseTypeFailed,
    CallFailed, // a step raised an error (a failed server call); its text was shown
};

// Runs the steps in order. Anything but LoggedIn means the program ends; a version other than
// exactly this program's (a trailing blank included) shows message 6 first. A step that raises
// ends the sequence: the error's text goes to ShowError (the silent abort shows nothing).
TStartupResult RunStartupSequence(const TStartupSteps &steps);
