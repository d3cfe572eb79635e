#pragma once

// Window-free core of the bilingual component library: the process start-up state (program
// paths, time-format settings, reading order), the letter-pair and URL text encodings, and the
// small text and value utilities that every unit uses.

#include "core/Exception.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QTime>
#include <QVariant>

#include <exception>
#include <functional>

// ---------------------------------------------------------------------------------------------
// Start-up state
// ---------------------------------------------------------------------------------------------

// The paths a program derives from its own file: for /opt/app/Client the folder /opt/app/,
// /opt/app/Reports/, /opt/app/Client.ini, Client and /opt/app/Client.LOG. An extension of the
// program file (as in Client.exe) is replaced; a file without one gets the new extension added.
struct TAppPaths
{
    QString AppPath; // the program's folder, with its trailing separator
    QString ReportsPath; // AppPath + "Reports/"
    QString IniFileName; // the settings file
    QString ExeBaseName; // the program's name without folder and extension
    QString LogFileName; // the trace log
};

TAppPaths AppPathsFor(const QString &exePath);

// The process-wide paths. Set by InitLibrary (from the running program) or by SetAppPaths;
// read from any thread afterwards.
const TAppPaths &AppPaths();
void SetAppPaths(const TAppPaths &paths);

// A folder or file the server stores in a setting or a row: relative to the program folder when
// it lies inside it (so that the program folder moved or copied elsewhere, or a second server on
// the same database, finds its own), as given otherwise; a backslash becomes "/".
QString ProgramRelativePath(const QString &path);
// A stored path read back, as an absolute path: a relative one lies in the program folder. An
// absolute one that does not exist and lies under a folder of the program folder's name (an
// earlier place of the program folder) is taken at the same place under the program folder, when
// it exists there.
QString ProgramFolderPath(const QString &stored);

// The process's time-format settings: the marks and formats both languages use.
struct TFormatSettings
{
    QString TimeAMString = QStringLiteral("ص");
    QString TimePMString = QStringLiteral("م");
    QString ShortTimeFormat = QStringLiteral("h:m ampm");
    QString LongTimeFormat = QStringLiteral("h:m ampm");
};

const TFormatSettings &FormatSettings();

// Formats a time with a format of the tokens h, hh (hours), n, nn, m, mm (minutes), s, ss
// (seconds) and ampm (the AM or PM mark of the settings, which also makes the hours run 1-12).
// Any other character is copied. Text in double or single quotes is copied without the quotes.
QString FormatTimeText(const QString &format, const QTime &time, const TFormatSettings &settings = FormatSettings());

// Runs the library's start-up once: the paths of the running program (when a Qt application
// object exists) and a clock seed for the random generator. Later calls do nothing.
void InitLibrary();

// The first value when the condition holds, else the second.
QVariant IIf(bool condition, const QVariant &first, const QVariant &second);

// True when the text holds an Arabic letter (the letters of the Arabic code page: hamza to ghain,
// tatweel, feh to yeh, and the multiplication sign that shares their range).
bool AnyArabicChar(const QString &text);

// ---------------------------------------------------------------------------------------------
// Trace log
// ---------------------------------------------------------------------------------------------

// Switches of the library, off at start: the dialogs write their texts to the trace log
// (DebugLogEnabled), the error box appends its text (ErrorLogEnabled).
bool DebugLogEnabled();
void SetDebugLogEnabled(bool on);
bool ErrorLogEnabled();
void SetErrorLogEnabled(bool on);

// Appends one line to the trace log (the program's ".LOG" file): the current indentation in
// spaces, then the text. A line that cannot be written goes to stderr instead.
void WriteLog(const QString &text);
// Writes the text (when one is given), then indents by 4.
void LogIndent(const QString &text = QString());
// Outdents by 4, never below 0.
void LogUnindent();
int LogIndentation();
// Appends the text as one line, without indentation.
void AppendErrorLog(const QString &text);

// ---------------------------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------------------------

// How an error text reaches the user. The window layer installs the message box; without one
// the text goes to stderr. The text "Operation aborted" (any letter case) is never shown: the
// operation it ended has already been reported.
using ErrorDisplayHook = std::function<void(const QString &text)>;
void SetErrorDisplayHook(ErrorDisplayHook hook);
// Installs the hook and gives back the one it replaces (to put back afterwards).
ErrorDisplayHook ExchangeErrorDisplayHook(ErrorDisplayHook hook);
void ShowErrorText(const QString &text);
bool IsAbortMessage(const QString &text);

// Shows the text as an error, then raises the silent abort.
[[noreturn]] void ShowErrorAbort(const QString &text);
[[noreturn]] void ShowErrorAbort(const QString &arabic, const QString &english);

// ---------------------------------------------------------------------------------------------
// Letter-pair encoding
// ---------------------------------------------------------------------------------------------

// Each byte c becomes two capital letters: 'A' + c mod 16, then 'A' + c div 16.
QString LetterPairEncodeBytes(const QByteArray &bytes);

// Encodes the UTF-8 bytes of the text, so every character survives; ASCII text gives the same
// letters as a one-byte code page would.
QString LetterPairEncode(const QString &plain);

// One pair of characters to the code unit (first - 65) + 16 * (second - 65), modulo 65536.
QChar DecodeLetterPair(QChar first, QChar second);

// Decodes two characters at a time; a single last character decodes as if its partner had the
// code 0. Nothing is refused. When every decoded unit is a byte (0-255) the bytes are read as
// UTF-8 (as Latin-1 when they are not valid UTF-8); otherwise the units are returned as they are.
QString LetterPairDecode(const QString &encoded);

// The decoded units as bytes (each unit modulo 256): the inverse of LetterPairEncodeBytes.
QByteArray LetterPairDecodeBytes(const QString &encoded);

// True when the text is a well-formed encoding: even length, letters A-P only.
bool IsLetterPairText(const QString &encoded);

// ---------------------------------------------------------------------------------------------
// URL encoding
// ---------------------------------------------------------------------------------------------

// The UTF-8 bytes of the text: letters, digits and ! $ ' ( ) * - . @ _ pass unchanged, a space
// becomes "+", every other byte "%XX".
QString UrlEncode(const QString &text);

// The inverse: "+" is a space, "%XX" a byte; a "%" not followed by two hex digits stays as it is.
QString UrlDecode(const QString &text);

// The encoding of free texts sent to the server (SQL, criteria, statements, database names,
// login texts): URL encoding, then letter pairs. And its inverse.
QString EncodeFreeText(const QString &text);
QString DecodeFreeText(const QString &encoded);

// ---------------------------------------------------------------------------------------------
// Text and value utilities
// ---------------------------------------------------------------------------------------------

// A set of delimiter characters; only characters 0-255 can be delimiters.
using TCharSet = QSet<QChar>;

// Removes one leading delimiter, then moves the characters up to the next delimiter (or the end)
// from the text into the word. The delimiter that ends the word stays at the front of the text.
QString CutWord(QString &text, const TCharSet &delimiters);
int CutWordInt(QString &text, const TCharSet &delimiters);
bool CutWordBool(QString &text, const TCharSet &delimiters);

// The number of maximal runs of non-delimiter characters.
int WordCount(const QString &text, const TCharSet &delimiters);

// True when nothing but control characters and spaces is in the text.
bool IsBlank(const QString &text);

// The text as a signed 32-bit integer (an optional sign and decimal digits, or "$" and hex
// digits), 0 when it is not one.
int StrToIntOrZero(const QString &text);

// "TRUE" or "FALSE" for a Boolean; the text form of any other value.
QString VarToText(const QVariant &value);

// True only for "TRUE" in any letter case.
bool TextToBool(const QString &text);

// Replace with flags: 1 every occurrence, 2 ignore case, 3 both; 0 the first occurrence only.
enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
QString StrReplace(const QString &text, const QString &oldPattern, const QString &newPattern, int flags);
