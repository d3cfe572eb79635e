/*
 * Checks reading and writing of settings files made of [Section] headers and Key=Value lines. The
 * tests share a fixture with a temporary folder: its helpers go through ReadIniFile and
 * WriteIniFile, or reach the raw bytes directly, so that a test can compare what the functions
 * report with what is really on disk. Beyond plain storage they cover files edited by hand,
 * refused writes, several threads writing at once, and changes made behind the back of the parsed
 * copy that reads keep.
 */
#include "core/Pellix11_IniFile.h"

#include "core/Pellix11.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts with an empty folder
// and no settings file. That absence matters to the tests of defaults.
class IniFileTest : public ::testing::Test
{
protected:
    QString path(const QString &name = QStringLiteral("Settings.ini")) const { return m_dir.filePath(name); }

    QString read(const QString &section, const QString &key, const QVariant &def = QVariant()) const
    {
        return ReadIniFile(path(), section, key, def).toString();
    }

    void write(const QString &section, const QString &key, const QVariant &value) const
    {
        WriteIniFile(path(), section, key, value);
    }

    // A file that can't be opened gives an empty array, the same as an empty file, so this helper
    // can't tell a missing file from an empty one.
    QByteArray fileBytes() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Replaces the whole content without going through WriteIniFile. The QFile closes at the end
    // of the function, so the bytes are on disk before the next read. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void setFileBytes(const QByteArray &bytes) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // Deletes the folder and its files when the fixture is destroyed.
    QTemporaryDir m_dir;
};

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsAsTheDefaultsText)
{
    struct Case
    {
        const char *name;
        QVariant def;
        QString expected;
    };
    const Case cases[] = {
        {"integer 0", 0, "0"},
        {"negative integer", -12, "-12"},
        {"Boolean true", true, "True"},
        {"Boolean false", false, "False"},
        {"text", QStringLiteral("***"), "***"},
        {"no default", QVariant(), ""},
    };
    // This round must come before the write below, which creates the file and would end the
    // "missing file" state.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read("Port", "TCP", c.def), c.expected) << "missing file";
    }
    write("Port", "HTTP", 8080);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read("Global", "GUI", c.def), c.expected) << "missing section";
        EXPECT_EQ(read("Port", "TCP", c.def), c.expected) << "missing key";
    }
    // The result is text even when the default is a number: a default of 0 comes back as "0", so
    // callers have to convert it themselves.
    EXPECT_EQ(ReadIniFile(path(), "Port", "TCP", 0).typeId(), QMetaType::QString);
}

TEST_F(IniFileTest, ValuesAreStoredAsTextAndReadBackAsText)
{
    struct Case
    {
        const char *name;
        QVariant value;
        QString stored;
    };
    const Case cases[] = {
        {"Boolean true", true, "True"},
        {"Boolean false", false, "False"},
        {"integer", 211, "211"},
        {"negative integer", -16777208, "-16777208"},
        {"64-bit integer", Q_INT64_C(12345678901), "12345678901"},
        {"text with = and ;", QStringLiteral("a=b;c=d"), "a=b;c=d"},
        {"font text with commas", QStringLiteral("Tahoma,178,8,-16777208,F,F,F,F"), "Tahoma,178,8,-16777208,F,F,F,F"},
        {"Arabic text", QStringLiteral("قاعدة البيانات"), "قاعدة البيانات"},
        {"empty text", QString(""), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round overwrites the same key, so a stale value from the round before would show up
        // at once.
        write("Values", "Key", c.value);
        // For the empty text this proves that a key with nothing after the equals sign counts as
        // present: the result is "", not "default".
        EXPECT_EQ(read("Values", "Key", "default"), c.stored);
        EXPECT_TRUE(fileBytes().contains(("Key=" + c.stored + "\n").toUtf8()));
    }
}

TEST_F(IniFileTest, SectionAndKeyNamesIgnoreCaseAndKeepTheFirstSpelling)
{
    // The second write must find the line of the first despite the other spelling and change only
    // its value. The third finds the section but no such key, so it adds "Http" as spelled there.
    write("Port", "TCP", 211);
    write("PORT", "tcp", 212);
    write("port", "Http", 8080);
    EXPECT_EQ(read("pOrT", "Tcp"), "212");
    EXPECT_EQ(read("PORT", "HTTP"), "8080");
    EXPECT_EQ(fileBytes(), QByteArray("[Port]\nTCP=212\nHttp=8080\n"));
}

TEST_F(IniFileTest, LongValuesAreCutTo2047CharactersOnRead)
{
    QString value;
    // The repeating alphabet makes the text differ from place to place, so a piece taken from the
    // wrong position would not match.
    for (int i = 0; i < 3000; ++i)
        value += QChar(u'a' + i % 26);
    write("Long", "Value", value);
    EXPECT_EQ(read("Long", "Value"), value.left(2047));
    EXPECT_EQ(read("Long", "Missing", value), value.left(2047)) << "the default is cut the same way";
    EXPECT_TRUE(fileBytes().contains(value.toUtf8())) << "the file keeps the whole value";

    // A cut that would fall inside a character made of two code units drops the whole character.
    const QString emoji = QString(2046, QLatin1Char('x')) + QStringLiteral("😀") + QStringLiteral("yz");
    // The text has 2046 + 2 + 2 = 2050 code units. A cut at 2047 would keep the first half of the
    // emoji's pair, so the result is one unit shorter, 2046.
    write("Long", "Pair", emoji);
    EXPECT_EQ(read("Long", "Pair"), QString(2046, QLatin1Char('x')));
}

// A file edited by hand on the old platform: a byte-order mark, CR LF line ends, comments, blank
// lines, blanks around names and values, a text before the first section. Writes change only the
// line of their key and keep everything else as it was.
TEST_F(IniFileTest, HandWrittenFileIsReadLenientlyAndWritesKeepEverythingElse)
{
    setFileBytes("\xEF\xBB\xBF"
                 "; server settings\r\n"
                 "orphan=1\r\n"
                 "\r\n"
                 "  [ Port ]  \r\n"
                 "  TCP =  211  \r\n"
                 "; the web port\r\n"
                 "HTTP=8080\r\n"
                 "junk line\r\n"
                 "\r\n"
                 "[Connection]\r\n"
                 "DataSource=Main\r\n");
    // Blanks around the section name, the key and the value are dropped: "  TCP =  211  " in "  [
    // Port ]  " reads as 211.
    EXPECT_EQ(read("Port", "TCP"), "211");
    EXPECT_EQ(read("Port", "HTTP"), "8080");
    EXPECT_EQ(read("Connection", "DataSource"), "Main");
    EXPECT_EQ(read("Port", "orphan", "none"), "none") << "keys before the first section belong to none";

    // The key's line is written anew as TCP=212: it keeps the file's spelling and its CR LF but
    // loses the blanks. The section header isn't touched.
    write("port", "tcp", 212);
    // A new key goes right after the last key line of its section, here after HTTP=8080 and before
    // the junk line.
    write("Port", "IsClientServerapp", "0");
    // A new section goes to the end of the file, with a blank line in front of it.
    write("Global", "GUI", 1);
    EXPECT_EQ(fileBytes(),
              QByteArray("\xEF\xBB\xBF"
                         "; server settings\r\n"
                         "orphan=1\r\n"
                         "\r\n"
                         "  [ Port ]  \r\n"
                         "TCP=212\r\n"
                         "; the web port\r\n"
                         "HTTP=8080\r\n"
                         "IsClientServerapp=0\r\n"
                         "junk line\r\n"
                         "\r\n"
                         "[Connection]\r\n"
                         "DataSource=Main\r\n"
                         "\r\n"
                         "[Global]\r\n"
                         "GUI=1\r\n"));
}

TEST_F(IniFileTest, RefusedWriteRaisesUnableToWriteWithThePath)
{
    // The tests run as root, where permissions do not stop a write: use places no one can create.
    setFileBytes("[a]\n");
    const QString cases[] = {
        path() + QStringLiteral("/Child.ini"), // the parent is a regular file
        m_dir.filePath(QStringLiteral("no-such-folder/Child.ini")), // the folder does not exist
    };
    for (const QString &target : cases) {
        SCOPED_TRACE(target.toStdString());
        try {
            WriteIniFile(target, "Port", "TCP", 211);
            ADD_FAILURE() << "no exception";
        } catch (const Exception &e) {
            // The message ends with the full path, so whoever reads it can see which file was
            // refused.
            EXPECT_EQ(e.message(), QStringLiteral("Unable to write to ") + target);
        }
    }
}

// A value with a line break, written as it is, would read back as other keys or sections: a
// database name sent by a client could plant a [Port] section in the server's file.
TEST_F(IniFileTest, LineBreakInANameOrValueIsRefusedAndTheFileIsUntouched)
{
    write("Port", "TCP", 211);
    const QByteArray before = fileBytes();
    struct Case
    {
        const char *name;
        QString section, key, value;
    };
    // Both LF and CR are tried, and the break is placed in the value, the key and the section name
    // in turn, since any of the three would start a new line in the file.
    const Case cases[] = {
        {"value", "Connection", "DataSource", "Main\n[Port]\nTCP=1"},
        {"value with CR", "Connection", "DataSource", "Main\rTCP=1"},
        {"key", "Port", "TCP\nHTTP", "1"},
        {"section", "Port]\n[Global", "GUI", "1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(write(c.section, c.key, c.value), Exception);
        // Comparing the bytes, not just the values, shows that the refusal comes before anything
        // is written.
        EXPECT_EQ(fileBytes(), before);
    }
}

TEST_F(IniFileTest, ConcurrentWritersLoseNothing)
{
    // Six threads write 40 keys each, 240 in all. Taking t modulo 2 makes three threads share each
    // of the two sections, so they keep changing the same part of the file. If two writers could
    // load the file at the same time, the later one would wipe out the key of the earlier one.
    constexpr int kThreads = 6;
    constexpr int kKeys = 40;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop changes t while earlier threads
        // are still running.
        threads.emplace_back([this, t] {
            for (int k = 0; k < kKeys; ++k)
                write(QStringLiteral("Thread%1").arg(t % 2), QStringLiteral("Key%1_%2").arg(t).arg(k), k);
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kKeys; ++k) {
            ASSERT_EQ(read(QStringLiteral("Thread%1").arg(t % 2), QStringLiteral("Key%1_%2").arg(t).arg(k)),
                      QString::number(k))
                << "thread " << t << " key " << k;
        }
    }
}

// A read parses a file once and keeps it: whatever changes the file, by this process or another
// program, the next read sees the change, however soon it comes (an edit in place of the same
// size lands within the file times' clock step of the read before it).
TEST_F(IniFileTest, EveryChangeToTheFileIsSeenByTheNextRead)
{
    // The new file is closed before it is moved so that its bytes are complete. The old one is
    // removed first because QFile::rename does not overwrite an existing file.
    const auto replace = [this](const QByteArray &bytes) {
        QFile other(path(QStringLiteral("Other.ini")));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write(bytes);
        other.close();
        ASSERT_TRUE(QFile::remove(path()));
        ASSERT_TRUE(QFile::rename(other.fileName(), path()));
    };
    // The rows depend on their order, since each change starts from the file the previous one
    // left. Several keep the size the same, such as TCP=2 to TCP=3, so a check of the size alone
    // would miss them.
    const struct
    {
        const char *change;
        std::function<void()> make;
        const char *value; // Port/TCP after the change
        bool hasDbSection;
    } cases[] = {
        {"written here", [this] { write("Port", "TCP", 2); }, "2", false},
        {"edited in place, the same size", [this] { setFileBytes("[Port]\nTCP=3\n"); }, "3", false},
        {"edited in place, longer", [this] { setFileBytes("[Port]\nTCP=40\n[Db]\n"); }, "40", true},
        {"edited in place, the same size again", [this] { setFileBytes("[Port]\nTCP=41\n[Db]\n"); }, "41", true},
        {"another file put in its place", [&] { replace("[Port]\nTCP=50\n[Db]\n"); }, "50", true},
        {"removed", [this] { ASSERT_TRUE(QFile::remove(path())); }, "none", false},
        {"made again", [this] { setFileBytes("[Port]\nTCP=6\n"); }, "6", false},
        {"emptied", [this] { setFileBytes(""); }, "none", false},
    };
    write("Port", "TCP", 1);
    // This read makes sure a parsed copy exists before the first change is made.
    ASSERT_EQ(read("Port", "TCP"), "1");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        EXPECT_EQ(read("Port", "TCP", "none"), c.value);
        // The name is given with blanks and in lower case, so the lookup has to trim it and ignore
        // case to find [Db].
        EXPECT_EQ(IniFileHasSection(path(), QStringLiteral(" db ")), c.hasDbSection);
        // Read again, unchanged.
        EXPECT_EQ(read("Port", "TCP", "none"), c.value);
    }
}

TEST_F(IniFileTest, ReadIniAndWriteIniUseTheProgramsSettingsFile)
{
    const TAppPaths saved = AppPaths();
    // The settings file is derived from the program path: same folder, same base name, extension
    // .ini.
    SetAppPaths(AppPathsFor(m_dir.filePath(QStringLiteral("Varnhold"))));
    WriteIni("Language", "LastLanguage", 1);
    const QString value = ReadIni("language", "lastlanguage", 0).toString();
    // The paths belong to the whole process. They are put back before the checks so that a failed
    // ASSERT can't leave later tests with a deleted folder.
    SetAppPaths(saved);

    EXPECT_EQ(value, "1");
    QFile file(m_dir.filePath(QStringLiteral("Varnhold.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[Language]\nLastLanguage=1\n"));
}

} // namespace
