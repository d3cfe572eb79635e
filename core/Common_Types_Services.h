#pragma once

// Services both programs share: the choice of text by reading order, the translated error, the
// daily log, the temporary folder and the immediate end of the program.

#include "core/Exception.h"

#include <QDateTime>
#include <QString>

// The Arabic text in right-to-left mode, else the English one: the library's BiText under the
// name the programs' units use.
inline QString LangText(const QString &arabicText, const QString &englishText)
{
    return BiText(arabicText, englishText);
}

// The Arabic twin of one of the fixed English messages (compared exactly), or the text itself.
QString LangErrorText(const QString &englishText);

// A text whose lines mix the languages (a server's text sent before a session exists: the English
// line, then the Arabic one) with each line embedded in the direction of its own language, so that
// a window of either reading order shows the Arabic sentence right-to-left, the names and numbers
// inside it in their places, and the English one left-to-right. A line with an Arabic letter is
// Arabic. A text in one language comes back as it is.
QString EachLineInItsOwnDirection(const QString &text);

// Shows LangErrorText(englishText) as an error, then raises the silent abort.
[[noreturn]] void RaiseLangError(const QString &englishText);

// The daily log: "<program folder><program name><yyyymmdd>.log", one line per event
// "<yyyymmdd>:<hour*100+minute>:<text>" (the time without leading zeros).
QString DailyLogFileName(const QDate &date);
QString DailyLogLine(const QDateTime &when, const QString &text);

// Appends a line stamped now. Safe from any thread; it never throws: a line that cannot be
// written is reported on stderr.
void WriteLogLine(const QString &text);
void WriteLogLineAt(const QDateTime &when, const QString &text);

// Makes sure the "Temp" folder of the program exists and deletes every file directly inside it.
// Subfolders and files that cannot be deleted stay; nothing is reported.
void ClearTempFolder();
QString TempFolder();

// Ends the process at once with exit code 0.
[[noreturn]] void TerminateProgram();
