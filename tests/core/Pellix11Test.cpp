/*
 * Checks the small helpers the rest of the program builds on: paths derived from the program file,
 * the reading order that picks Arabic or English texts, error display, letter-pair and URL coding,
 * word cutting, number parsing and the trace log. Several of them rest on state of the whole
 * process, namely the paths, the reading order, the error hook and the log's indentation. Tests
 * that change such state set it back or use a scope object, because later tests run in the same
 * process. The coding tests go both ways, so what is encoded must also decode.
 */
#include "core/Pellix11.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace {

// ---------------------------------------------------------------------------------------------
// Start-up state
// ---------------------------------------------------------------------------------------------

TEST(AppPaths, DerivedFromTheProgramFile)
{
    struct Case
    {
        const char *name;
        QString exe;
        TAppPaths expected;
    };
    // Folders end with a slash so that a file name can be appended directly. Only a dot in the
    // file name starts an extension: the one in "v1.2" belongs to the folder and must survive.
    const Case cases[] = {
        {"program without extension",
         QStringLiteral("/opt/app/Client"),
         {"/opt/app/", "/opt/app/Reports/", "/opt/app/Client.ini", "Client", "/opt/app/Client.LOG"}},
        {"program with extension",
         QStringLiteral("/opt/app/Client.exe"),
         {"/opt/app/", "/opt/app/Reports/", "/opt/app/Client.ini", "Client", "/opt/app/Client.LOG"}},
        {"dotted folder",
         QStringLiteral("/srv/v1.2/VarnholdSvr"),
         {"/srv/v1.2/", "/srv/v1.2/Reports/", "/srv/v1.2/VarnholdSvr.ini", "VarnholdSvr", "/srv/v1.2/VarnholdSvr.LOG"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TAppPaths p = AppPathsFor(c.exe);
        EXPECT_EQ(p.AppPath, c.expected.AppPath);
        EXPECT_EQ(p.ReportsPath, c.expected.ReportsPath);
        EXPECT_EQ(p.IniFileName, c.expected.IniFileName);
        EXPECT_EQ(p.ExeBaseName, c.expected.ExeBaseName);
        EXPECT_EQ(p.LogFileName, c.expected.LogFileName);
    }
}

TEST(FormatTimeText, ShortTimeFormatHasNoLeadingZerosAndTheArabicMarks)
{
    struct Case
    {
        const char *name;
        QString format;
        QTime time;
        QString expected;
    };
    // A single h or m gives no leading zero, so 13:05 is "1:5" on the 12-hour clock. Here m after
    // h means minutes, as nn does in the padded formats. Hour 0 and hour 12 both show as 12, and
    // quotes keep the letter h from being read as an hour.
    const Case cases[] = {
        {"afternoon", "h:m ampm", QTime(13, 5), "1:5 م"},
        {"morning", "h:m ampm", QTime(9, 30), "9:30 ص"},
        {"midnight is 12", "h:m ampm", QTime(0, 7), "12:7 ص"},
        {"noon is 12 pm", "h:m ampm", QTime(12, 0), "12:0 م"},
        {"padded 24-hour", "hh:nn:ss", QTime(7, 4, 9), "07:04:09"},
        {"quoted text copied", "h 'h' nn", QTime(7, 4), "7 h 04"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FormatTimeText(c.format, c.time), c.expected);
    }
    // The settings hold in both languages.
    vhtest::ReadingOrderScope english(false);
    // The reading order is English here, yet the mark stays Arabic: 23 - 12 = 11, followed by the
    // afternoon mark.
    EXPECT_EQ(FormatTimeText(FormatSettings().ShortTimeFormat, QTime(23, 59)), QStringLiteral("11:59 م"));
}

TEST(ReadingOrder, BiTextFollowsIt)
{
    {
        // The inner block ends this scope before the English one begins, so the two don't overlap.
        vhtest::ReadingOrderScope arabic(true);
        EXPECT_EQ(BiText("عربي", "English"), QStringLiteral("عربي"));
    }
    vhtest::ReadingOrderScope english(false);
    EXPECT_EQ(BiText("عربي", "English"), QStringLiteral("English"));
}

// A thread with a reading order of its own reads and sets only that one; other threads and the
// process keep theirs, and the thread goes back to the process's when the scope ends.
TEST(ReadingOrder, AThreadsOwnOrderLeavesTheProcesssAlone)
{
    // The process reads right to left and the thread's own flag starts the other way, so each
    // check below can tell which of the two was used.
    vhtest::ReadingOrderScope process(true);
    bool own = false;
    bool otherThreadSaw = false;
    std::thread worker([&] {
        {
            // The scope keeps hold of the variable itself, not a copy: SetRightToLeft writes into
            // it, and a direct change to it is seen by the next call. The variable must therefore
            // outlive the scope.
            TThreadReadingOrder scope(own);
            EXPECT_EQ(BiText("عربي", "English"), QStringLiteral("English"));
            SetRightToLeft(true);
            EXPECT_TRUE(own);
            own = false;
            EXPECT_FALSE(IsRightToLeft()) << "the flag is read on each call";
            {
                // The flag is declared before its scope object, so it is destroyed after it.
                bool inner = true;
                TThreadReadingOrder nested(inner);
                EXPECT_TRUE(IsRightToLeft());
                SetRightToLeft(false);
                EXPECT_FALSE(inner);
            }
            EXPECT_FALSE(IsRightToLeft()) << "the outer scope's flag again";
            // A thread started inside the scope does not inherit it. It sees the process's order,
            // which is why the flag is expected to be true at the end.
            std::thread other([&] { otherThreadSaw = IsRightToLeft(); });
            other.join();
        }
        EXPECT_TRUE(IsRightToLeft()) << "back to the process's order";
    });
    // The worker uses local variables by reference, so it has to finish before they are read or go
    // out of scope.
    worker.join();
    EXPECT_TRUE(otherThreadSaw);
    EXPECT_TRUE(IsRightToLeft());
}

TEST(ShowErrorAbort, ShowsThroughTheHookThenAborts)
{
    QStringList shown;
    // The hook writes into the local list by reference. It must be removed before the list goes
    // away, or a later error would write to a dead object.
    SetErrorDisplayHook([&shown](const QString &text) { shown << text; });
    vhtest::ReadingOrderScope arabic(true);
    // The first text is the Arabic one and is the one shown, because the reading order is right to
    // left at this point.
    EXPECT_THROW(ShowErrorAbort("خطأ", "Error"), EAbort);
    SetErrorDisplayHook(nullptr);
    EXPECT_EQ(shown, QStringList{QStringLiteral("خطأ")});
}

// ---------------------------------------------------------------------------------------------
// Letter pairs
// ---------------------------------------------------------------------------------------------

TEST(LetterPair, EncodesLowHalfFirst)
{
    // Each byte becomes two letters from A for 0 to P for 15, with the low four bits first. The
    // letter A has code 65, which is 4 * 16 + 1, so it gives B for 1 and then E for 4. A space, 2
    // * 16 + 0, gives "AC".
    struct Case
    {
        const char *name;
        QByteArray plain;
        QString encoded;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"letter A", "A", "BE"},
        {"two letters", "AB", "BECE"},
        {"space", " ", "AC"},
        {"digit zero", "0", "AD"},
        {"code 0", QByteArray(1, '\0'), "AA"},
        {"code 255", QByteArray(1, '\xFF'), "PP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LetterPairEncodeBytes(c.plain), c.encoded);
        EXPECT_EQ(LetterPairDecodeBytes(c.encoded), c.plain);
    }
}

TEST(LetterPair, EveryByteRoundTrips)
{
    // Covers all 256 byte values, also those that are not valid UTF-8 on their own, which is why
    // the byte functions are used instead of the text ones.
    QByteArray all;
    for (int c = 0; c < 256; ++c)
        all.append(static_cast<char>(c));
    const QString encoded = LetterPairEncodeBytes(all);
    EXPECT_EQ(encoded.size(), 512);
    EXPECT_TRUE(IsLetterPairText(encoded));
    EXPECT_EQ(LetterPairDecodeBytes(encoded), all);
}

TEST(LetterPair, TextRoundTripsThroughUtf8)
{
    const QString texts[] = {
        QStringLiteral("SELECT * FROM [Lease]"),
        QStringLiteral("عقد إيجار رقم ٥ – مكتب"),
        QStringLiteral("mixed عربي and Latin é ü"),
    };
    for (const QString &t : texts) {
        SCOPED_TRACE(qPrintable(t));
        // The text functions encode UTF-8 bytes, so an Arabic letter takes four letters, two for
        // each of its two bytes.
        EXPECT_EQ(LetterPairDecode(LetterPairEncode(t)), t);
    }
    // ASCII gives the same letters as one byte per character.
    EXPECT_EQ(LetterPairEncode(QStringLiteral("AB")), QStringLiteral("BECE"));
}

TEST(LetterPair, DecodingNeverFails)
{
    struct Case
    {
        const char *name;
        QString encoded;
        QString decoded;
    };
    // The decoder computes (first - 65) + (second - 65) * 16 without checking the letters. For
    // "ab" that is 32 + 33 * 16 = 560. In "BEB" the last B pairs with code 0: 1 - 65 * 16 = -1039,
    // which wraps in 16 bits to 65536 - 1039 = 64497. "PP" is the byte 255, which can't stand
    // alone in UTF-8, so it is read as Latin-1.
    const Case cases[] = {
        {"BEBE is two A's", "BEBE", "AA"},
        {"odd length: last letter pairs with code 0", "BEB", QString(QChar(65)) + QChar(ushort(64497))},
        {"lower-case letters", "ab", QString(QChar(ushort(560)))},
        {"not UTF-8 reads as Latin-1", "PP", QString(QChar(ushort(255)))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LetterPairDecode(c.encoded), c.decoded);
    }
    EXPECT_EQ(DecodeLetterPair(QLatin1Char('a'), QLatin1Char('b')).unicode(), 560);
}

TEST(LetterPair, StrictCheck)
{
    // Decoding accepts anything, so this is the check to use when it matters whether a text is
    // encoded at all. It asks for an even length and only the capitals A to P: "BEC" is odd, Q
    // lies past P, and lower case is refused. The empty text passes.
    EXPECT_TRUE(IsLetterPairText(""));
    EXPECT_TRUE(IsLetterPairText("BECE"));
    EXPECT_FALSE(IsLetterPairText("BEC"));
    EXPECT_FALSE(IsLetterPairText("BEQE"));
    EXPECT_FALSE(IsLetterPairText("bece"));
}

// ---------------------------------------------------------------------------------------------
// URL coding
// ---------------------------------------------------------------------------------------------

TEST(UrlCoding, EncodesBytesOfUtf8)
{
    struct Case
    {
        const char *name;
        QString plain;
        QString encoded;
    };
    // Since a space turns into a plus, a real plus has to be written as %2B, or it would come back
    // as a space. Characters outside ASCII are written as one escape for each UTF-8 byte, so the
    // single Arabic letter gives two.
    const Case cases[] = {
        {"marks that pass", "aZ09!$'()*-.@_", "aZ09!$'()*-.@_"},
        {"space is plus", "a b", "a+b"},
        {"reserved characters", "a=1&b|c%", "a%3D1%26b%7Cc%25"},
        {"plus itself", "1+1", "1%2B1"},
        {"Arabic letter", "ع", "%D8%B9"},
        {"line break", "a\r\n", "a%0D%0A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UrlEncode(c.plain), c.encoded);
        EXPECT_EQ(UrlDecode(c.encoded), c.plain);
    }
}

TEST(UrlCoding, LooseDecoding)
{
    // A percent sign not followed by two hex digits stays as it is instead of failing. Hex digits
    // may be lower case, although the encoder writes capitals.
    EXPECT_EQ(UrlDecode("100%"), QStringLiteral("100%"));
    EXPECT_EQ(UrlDecode("%zz%4"), QStringLiteral("%zz%4"));
    EXPECT_EQ(UrlDecode("%d8%b9"), QStringLiteral("ع"));
}

TEST(UrlCoding, FreeTextRoundTrip)
{
    const QString sql = QStringLiteral("SELECT * FROM Tenants WHERE Name_a LIKE '%محمد%' AND x <> 'a|b'");
    const QString encoded = EncodeFreeText(sql);
    // The encoded form holds letters only, so the quotes, percent signs and bars of the text can't
    // clash with separators around it.
    EXPECT_TRUE(IsLetterPairText(encoded));
    EXPECT_EQ(DecodeFreeText(encoded), sql);
}

// ---------------------------------------------------------------------------------------------
// Text utilities
// ---------------------------------------------------------------------------------------------

const TCharSet kComma{QLatin1Char(',')};
const TCharSet kSpace{QLatin1Char(' ')};

TEST(CutWord, CutsOneFieldAtATime)
{
    struct Case
    {
        const char *name;
        QString text;
        QStringList words; // successive calls
        QString rest;
    };
    // A call skips one delimiter at the front, then cuts up to the next and leaves that one in
    // place. For "a,,b" the first call gives "a" and leaves ",,b", the second gives "" and leaves
    // ",b", the third gives "b". An exhausted text keeps giving "", so the caller must watch the
    // rest to know when to stop. An empty first field is lost: ",x" gives "x" at once.
    const Case cases[] = {
        {"leading delimiter skipped", ",x", {"x"}, ""},
        {"single word", "x", {"x"}, ""},
        {"empty middle field", "a,,b", {"a", "", "b", ""}, ""},
        {"delimiter stays in front", "a,b", {"a"}, ",b"},
        {"empty text", "", {"", ""}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // CutWord shortens its argument, so it works on a copy and the table stays as it is.
        QString text = c.text;
        for (const QString &w : c.words)
            EXPECT_EQ(CutWord(text, kComma), w);
        EXPECT_EQ(text, c.rest);
    }
}

TEST(CutWord, TypedForms)
{
    // Each call below uses up one field, so their order follows the text. "x" is no number and
    // gives 0, and "1" does not count as true.
    QString text = QStringLiteral("12|x|true|TRUE|1");
    const TCharSet bar{QLatin1Char('|')};
    EXPECT_EQ(CutWordInt(text, bar), 12);
    EXPECT_EQ(CutWordInt(text, bar), 0);
    EXPECT_TRUE(CutWordBool(text, bar));
    EXPECT_TRUE(CutWordBool(text, bar));
    EXPECT_FALSE(CutWordBool(text, bar));
}

TEST(WordCount, CountsRuns)
{
    EXPECT_EQ(WordCount("  a b  ", kSpace), 2);
    EXPECT_EQ(WordCount("", kSpace), 0);
    EXPECT_EQ(WordCount("abc", kSpace), 1);
    // Empty fields are not counted here, though CutWord returns them. The result is therefore not
    // the number of CutWord calls a text needs.
    EXPECT_EQ(WordCount(",,a,,b,", kComma), 2);
    // Characters beyond 255 are never delimiters.
    EXPECT_EQ(WordCount(QStringLiteral("أبأ"), TCharSet{QChar(0x0623)}), 1);
}

TEST(TextUtilities, BlankAndNumbersAndBooleans)
{
    EXPECT_TRUE(IsBlank(""));
    EXPECT_TRUE(IsBlank(" \t\r\n "));
    EXPECT_FALSE(IsBlank(" a "));

    struct IntCase
    {
        const char *text;
        int value;
    };
    // Blanks are accepted in front but not behind, and both $ and 0x introduce hex digits.
    // 2147483648 is one more than an int can hold and gives 0 instead of wrapping. Zero also
    // stands for failure, so the caller can't tell "0" from bad input.
    const IntCase ints[] = {{"12a", 0},
                            {"-7", -7},
                            {"+7", 7},
                            {"  42", 42},
                            {"42 ", 0},
                            {"", 0},
                            {"$FF", 255},
                            {"0x10", 16},
                            {"2147483647", 2147483647},
                            {"2147483648", 0},
                            {"-2147483648", -2147483647 - 1},
                            {"1.5", 0}};
    for (const IntCase &c : ints) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToIntOrZero(c.text), c.value);
    }

    EXPECT_EQ(VarToText(true), QStringLiteral("TRUE"));
    EXPECT_EQ(VarToText(false), QStringLiteral("FALSE"));
    EXPECT_EQ(VarToText(12), QStringLiteral("12"));
    EXPECT_EQ(VarToText(QStringLiteral("x")), QStringLiteral("x"));
    // Only the word itself counts, in any mix of cases. It isn't trimmed, and the number 1 is not
    // true.
    EXPECT_TRUE(TextToBool("true"));
    EXPECT_TRUE(TextToBool("TrUe"));
    EXPECT_FALSE(TextToBool("1"));
    EXPECT_FALSE(TextToBool(" TRUE"));
}

TEST(StrReplace, FlagMatrix)
{
    struct Case
    {
        const char *name;
        int flags;
        QString expected;
    };
    // Without rfReplaceAll only the first match changes. The two "first" rows agree because the
    // first letter is already a small a; the check after the loop, which starts with a capital,
    // shows what rfIgnoreCase adds.
    const Case cases[] = {
        {"first only, case kept", 0, "x-aA-aa"},
        {"all, case kept", rfReplaceAll, "x-xA-xx"},
        {"first, any case", rfIgnoreCase, "x-aA-aa"},
        {"all, any case", rfReplaceAll | rfIgnoreCase, "x-xx-xx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StrReplace("a-aA-aa", "a", "x", c.flags), c.expected);
    }
    EXPECT_EQ(StrReplace("A-a", "a", "x", rfIgnoreCase), QStringLiteral("x-a"));
    // An empty search text matches nowhere, so the text comes back unchanged.
    EXPECT_EQ(StrReplace("abc", "", "x", rfReplaceAll), QStringLiteral("abc"));
}

} // namespace

namespace {

TEST(AnyArabicChar, ArabicLettersOnly)
{
    struct Case
    {
        const char *name;
        QString text;
        bool arabic;
    };
    // One letter anywhere is enough. Arabic-Indic digits don't count, so a text made only of them
    // is not taken as Arabic.
    const Case cases[] = {
        {"empty", "", false},
        {"Latin and digits", "Error 42", false},
        {"Arabic-Indic digits are not letters", "١٢٣", false},
        {"hamza", "ء", true},
        {"yeh at the end of a Latin text", "abc ي", true},
        {"tatweel", "ـ", true},
        {"Persian peh is outside the code page's letters", "پ", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnyArabicChar(c.text), c.arabic);
    }
}

TEST(IIf, PicksByCondition)
{
    // The two choices may have different types, here a number and a text, so the result is a
    // QVariant.
    EXPECT_EQ(IIf(true, 1, "two"), QVariant(1));
    EXPECT_EQ(IIf(false, 1, "two"), QVariant("two"));
}

TEST(ShowErrorText, AbortMessageIsNeverShown)
{
    QStringList shown;
    SetErrorDisplayHook([&shown](const QString &text) { shown << text; });
    // The message is recognised whatever its case. ShowErrorAbort still throws EAbort when its
    // message is held back, so control leaves the caller either way, and only "Disk full" reaches
    // the hook.
    ShowErrorText("operation ABORTED");
    EXPECT_THROW(ShowErrorAbort("Operation aborted"), EAbort);
    ShowErrorText("Disk full");
    SetErrorDisplayHook(nullptr);
    EXPECT_EQ(shown, QStringList{"Disk full"});
}

// A path the server stores is relative to the program folder when it lies there, and is read back
// in the program folder where it stands now: one stored under an earlier place of a folder of the
// program folder's name is taken at the same place here, when that exists.
TEST(ProgramPaths, StoredRelativeAndReadWhereTheProgramFolderStands)
{
    QTemporaryDir dir;
    const TAppPaths saved = AppPaths();
    const QString program = dir.path() + QStringLiteral("/now/VarnholdSvr/");
    // "Files" has to exist and "Missing" must not, because reading an old path depends on what is
    // found in the folder today.
    ASSERT_TRUE(QDir().mkpath(program + QStringLiteral("Files")));
    SetAppPaths(AppPathsFor(program + QStringLiteral("VarnholdSvr")));
    // The folder must match as a whole name: a sibling whose name merely begins with the program
    // folder's name stays absolute. Steps such as "a/.." are resolved first, backslashes become
    // slashes, and a trailing slash is kept.
    const struct
    {
        QString path;
        QString stored;
    } toStore[] = {
        {program + QStringLiteral("BackUp/"), QStringLiteral("BackUp/")},
        {program + QStringLiteral("Files"), QStringLiteral("Files")},
        {program + QStringLiteral("a/../Files"), QStringLiteral("Files")},
        {QStringLiteral("/srv/backups/"), QStringLiteral("/srv/backups/")},
        {dir.path() + QStringLiteral("/now/VarnholdSvrOther/x"),
         dir.path() + QStringLiteral("/now/VarnholdSvrOther/x")},
        {QStringLiteral("BackUp\\"), QStringLiteral("BackUp/")},
        {QString(), QString()},
    };
    for (const auto &c : toStore)
        EXPECT_EQ(ProgramRelativePath(c.path), c.stored) << c.path.toStdString();
    // Relative paths are joined to the current folder without asking whether they exist. An
    // absolute path is moved only when it has a folder of the program folder's name and the
    // remainder exists here: "Files" is moved, "Missing" keeps its old place.
    const struct
    {
        QString stored;
        QString read;
    } toRead[] = {
        {QStringLiteral("BackUp/"), program + QStringLiteral("BackUp/")},
        {QStringLiteral("Files"), program + QStringLiteral("Files")},
        {QStringLiteral("/old/place/VarnholdSvr/Files"), program + QStringLiteral("Files")},
        {QStringLiteral("/old/place/VarnholdSvr/Missing"), QStringLiteral("/old/place/VarnholdSvr/Missing")},
        {QStringLiteral("/old/place/Other/Files"), QStringLiteral("/old/place/Other/Files")},
        {program + QStringLiteral("Files"), program + QStringLiteral("Files")},
    };
    for (const auto &c : toRead)
        EXPECT_EQ(ProgramFolderPath(c.stored), c.read) << c.stored.toStdString();
    SetAppPaths(saved);
}

TEST(TraceLog, IndentsAndAppends)
{
    QTemporaryDir dir;
    const TAppPaths saved = AppPaths();
    SetAppPaths(AppPathsFor(dir.filePath("Client")));

    LogUnindent(); // already at 0: stays there
    EXPECT_EQ(LogIndentation(), 0);
    LogIndent(); // no text: writes nothing
    WriteLog("inside");
    // With a text, LogIndent writes it at the current depth and only then goes one level deeper,
    // so "nested" stands level with "inside". Each level is four spaces.
    LogIndent("nested");
    WriteLog("deeper");
    AppendErrorLog("Error (5/3/2024): not indented");
    // Two indents need two unindents. The depth lasts beyond this test, so it has to be back at 0
    // for the tests after it.
    LogUnindent();
    LogUnindent();
    WriteLog("back");
    EXPECT_EQ(LogIndentation(), 0);

    QFile f(dir.filePath("Client.LOG"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(),
              QByteArray("    inside\r\n    nested\r\n        deeper\r\n"
                         "Error (5/3/2024): not indented\r\nback\r\n"));
    SetAppPaths(saved);
}

} // namespace
