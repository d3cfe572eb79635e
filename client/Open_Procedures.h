#pragma once

// The one registry of the screens' open procedures. The main form's commands open screens by
// the procedure's name ("ShowLeasesList", "ShowSetupOwners", ...); each screen's unit registers
// its procedure at start, and the procedure checks the user's right itself. A command whose
// screen is not registered says so in both languages.

#include <QString>

#include <functional>

using TOpenProcedure = std::function<void()>;

// Registers (or replaces) the procedure of the name.
void RegisterOpenProcedure(const QString &name, TOpenProcedure procedure);
bool HasOpenProcedure(const QString &name);
// Forgets every procedure (program end, and tests).
void ClearOpenProcedures();

// The text shown for a screen that is not registered.
QString ScreenNotAvailableText(const QString &name);

// Runs the procedure of the name; an error it raises passes to the caller. A name without a
// procedure shows ScreenNotAvailableText.
void RunOpenProcedure(const QString &name);
