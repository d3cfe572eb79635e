#pragma once

// Settings files: the program's own ini file beside its executable, and any other ini file named
// by path. Values are read and written one at a time with the profile rules the stored files were
// made under:
//  - "[section]" lines open a section; "key=value" lines hold the values; lines starting with ";"
//    are comments. Section and key names compare without regard to letter case; a write keeps the
//    spelling already in the file.
//  - Blanks around names and values are ignored on read. Everything after the first "=" is the
//    value, "=" and ";" included.
//  - A read parses a file once and again only when the file has changed (another file in its
//    place, other times or another size; a file changed in the last seconds is read again at
//    every call, since its times move only in the system's clock steps): the next read after any
//    change, made by this process or another, sees it. A write reads the file, changes one value
//    and replaces the file atomically (a new file renamed over the old one), keeping comments,
//    blank lines and the order of everything else; it is on disk when the call returns.
//  - One process-wide lock serialises all reads and writes, so writers on several threads lose
//    nothing.
//  - Files are UTF-8; a UTF-8 byte-order mark is accepted on read and kept on write, as are CR LF
//    line ends.

#include <QString>
#include <QVariant>

// The longest value text a read returns; longer values are cut to this many characters.
inline constexpr int IniMaxValueLength = 2047;

// The text a value is stored as: "True" or "False" for a Boolean, decimal digits for a number,
// a text unchanged, an empty text for a null value.
QString IniValueText(const QVariant &value);

// The stored text of the key as a text Variant; the text of the default (IniValueText) when the
// file, the section or the key is missing. Never raises.
QVariant ReadIniFile(const QString &fileName, const QString &section, const QString &key,
                     const QVariant &defaultValue = QVariant());

// Stores the text of the value under the key, creating the file, the section and the key when
// they are missing. Raises Exception "Unable to write to <fileName>" when the system refuses the
// write (or the existing file cannot be read, since rewriting it would lose its contents).
// A section, key or value holding a line break raises Exception before the file is touched:
// written as it is, it would split into lines that read back as other keys or sections.
void WriteIniFile(const QString &fileName, const QString &section, const QString &key, const QVariant &value);

// The file has a "[section]" line naming the section (letter case and blanks ignored).
bool IniFileHasSection(const QString &fileName, const QString &section);

// The same on the program's settings file, AppPaths().IniFileName.
QVariant ReadIni(const QString &section, const QString &key, const QVariant &defaultValue = QVariant());
void WriteIni(const QString &section, const QString &key, const QVariant &value);
