// Reads the code of the layers that answer clients (core, data, db, rpc, server; not server/app,
// whose windows only the server's own user sees) and fails on a text made there outside the
// catalogue of the server's texts (core/Server_Texts.def): a call of the pair functions (BiText,
// BiDiText, LangText, SessionText, LangErrorText), a string with an Arabic letter anywhere but
// in the catalogue, English words raised in an error or set as a method's error text
// (Exception(QStringLiteral("...")), setError, LastError, ErrorMessage), an English sentence a
// helper returns or passes on through an out-parameter (*error = ...) for its caller to raise, and
// a catalogue text glued to values or words outside its own slots (SvrText(...) + name,
// SvrText(...).arg(...)), which leaves a fragment in the other language's word order. An error
// whose English text never reaches a client says so by its type (EnglishOnlyErrors), a returned
// one by LogDetail (core/Error_Kinds.h). It reads every line, so no text escapes it the way a text
// no test provokes escapes a check of what the server sends. The files below hold words that are
// data, not messages (names of days and months, number words, rows a new database is filled
// with), or make texts for the programs' own windows.

#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#ifndef VH_SOURCE_DIR
#error "VH_SOURCE_DIR names the source tree"
#endif

namespace {

const QHash<QString, const char *> &WordFiles()
{
    static const QHash<QString, const char *> files{
        {QStringLiteral("core/Pellix11_ArabicWords.cpp"), "the words of amounts written out"},
        {QStringLiteral("core/Pellix11_DateInt.cpp"), "names of days and months, the time marks"},
        {QStringLiteral("core/Pellix11.h"), "the settings' time marks"},
        {QStringLiteral("core/Pellix11.cpp"), "the error box of the program's own windows"},
        {QStringLiteral("core/Common_Types_Convert.cpp"), "the currency's words, the time marks"},
        {QStringLiteral("core/Common_Types_Setup.cpp"), "captions of the settings' fields"},
        {QStringLiteral("core/Common_Types_Services.cpp"), "the client's translations of its own messages"},
        {QStringLiteral("core/Common_Types_Services.h"), "LangText, the client's pair function"},
        {QStringLiteral("core/Exception.cpp"), "BiText itself"},
        {QStringLiteral("core/Exception.h"), "the silent abort's mark, which no window shows"},
        {QStringLiteral("data/Pellix11_DbFields.cpp"), "the time marks a time field reads"},
        {QStringLiteral("db/PostgresDialect.cpp"), "day names and time marks of the SQL functions"},
        {QStringLiteral("server/base/Server_Schema.cpp"), "rows a new database is filled with"},
        {QStringLiteral("server/base/Common_Types_Server.cpp"), "the first group's name, letters of names"},
        {QStringLiteral("server/books/Cash_Transfers.cpp"), "the description stored on a transfer's vouchers"},
    };
    return files;
}

// The errors whose texts stay English, each for a reason the type itself gives (core/Exception.h).
const QHash<QString, const char *> &EnglishOnlyErrors()
{
    static const QHash<QString, const char *> types{
        {QStringLiteral("EProgramError"), "a fault of the program, never what a user asked"},
        {QStringLiteral("ELocalError"), "shown only by the process that raises it"},
        {QStringLiteral("EReadError"), "an ELocalError: the client's own stored forms"},
        {QStringLiteral("ERpcConnectionError"), "an ELocalError: the client's own connection"},
        {QStringLiteral("ERpcListenError"), "an ELocalError: the server's start, in its window"},
    };
    return types;
}

bool HasArabicLetter(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x0600 && c.unicode() <= 0x06FF)
            return true;
    }
    return false;
}

// The code of a file without its comments, and its string and character literals in order with
// their lines.
struct TReadSource
{
    QString code; // literals kept as they are, comments blanked (line breaks kept)
    QList<std::pair<int, QString>> literals;
};

TReadSource ReadSource(const QString &text)
{
    TReadSource read;
    int line = 1;
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (c == u'\n')
            ++line;
        if (c == u'/' && at + 1 < text.size() && text.at(at + 1) == u'/') {
            while (at < text.size() && text.at(at) != u'\n')
                ++at;
            continue;
        }
        if (c == u'/' && at + 1 < text.size() && text.at(at + 1) == u'*') {
            const qsizetype end = text.indexOf(QStringLiteral("*/"), at + 2);
            const qsizetype stop = end < 0 ? text.size() : end + 2;
            for (qsizetype i = at; i < stop; ++i) {
                if (text.at(i) == u'\n') {
                    ++line;
                    read.code += u'\n';
                }
            }
            at = stop;
            continue;
        }
        if (c == u'"' || c == u'\'') {
            qsizetype end = at + 1;
            while (end < text.size() && text.at(end) != c && text.at(end) != u'\n')
                end += text.at(end) == u'\\' ? 2 : 1;
            read.literals.append({line, text.mid(at + 1, end - at - 1)});
            read.code += text.mid(at, end + 1 - at);
            at = end + 1;
            continue;
        }
        read.code += c;
        ++at;
    }
    return read;
}

// English words: two words of letters, as a message has and a name, a key or a format has not.
bool HasEnglishWords(const QString &literal)
{
    static const QRegularExpression words(QStringLiteral("[A-Za-z]{2,}\\s+[A-Za-z]{2,}"));
    return words.match(literal).hasMatch();
}

// The text from the bracket at open to its matching one, string and character literals skipped.
QString BracketedText(const QString &code, qsizetype open)
{
    int depth = 0;
    for (qsizetype at = open; at < code.size(); ++at) {
        const QChar c = code.at(at);
        if (c == u'"' || c == u'\'') {
            for (++at; at < code.size() && code.at(at) != c && code.at(at) != u'\n';)
                at += code.at(at) == u'\\' ? 2 : 1;
            continue;
        }
        if (c == u'(')
            ++depth;
        else if (c == u')' && --depth == 0)
            return code.mid(open, at + 1 - open);
    }
    return code.mid(open);
}

// A sentence: a capitalised word and another word with a small letter ("Cannot read %1"), as a
// message has and SQL ("SELECT x FROM"), a key or a format has not.
bool IsEnglishSentence(const QString &literal)
{
    static const QRegularExpression sentence(QStringLiteral("^\\s*[A-Z][a-z']+\\s+[A-Za-z%(\"']*[a-z]"));
    return sentence.match(literal).hasMatch();
}

// Whether the operand of a "+" beside a catalogue text starts (after it) or ends (before it) with a
// line break literal ('\n', "\r\n", "[Heading]\r\n"): the text then stands on a line of its own.
bool JoinsAtALineBreak(QStringView operand, bool after)
{
    static const QRegularExpression starts(
        QStringLiteral("^\\s*(?:u|QStringLiteral\\(|QLatin1Char\\()?[\"'](?:\\\\r)?\\\\n"));
    static const QRegularExpression ends(QStringLiteral("(?:\\\\r)?\\\\n[\"']\\)?\\s*$"));
    return (after ? starts : ends).match(operand).hasMatch();
}

// The operand of a "+" that starts at, or ends before, the position: up to the next or previous
// "+", ";", "," or unmatched bracket.
QString OperandAfter(const QString &code, qsizetype at)
{
    int depth = 0;
    qsizetype end = at;
    for (; end < code.size(); ++end) {
        const QChar c = code.at(end);
        if (c == u'(')
            ++depth;
        else if ((c == u')' && --depth < 0) || (depth == 0 && (c == u'+' || c == u';' || c == u',')))
            break;
    }
    return code.mid(at, end - at);
}

QString OperandBefore(const QString &code, qsizetype at)
{
    int depth = 0;
    qsizetype start = at;
    for (; start > 0; --start) {
        const QChar c = code.at(start - 1);
        if (c == u')')
            ++depth;
        else if ((c == u'(' && --depth < 0) || (depth == 0 && (c == u'+' || c == u';' || c == u',' || c == u'=')))
            break;
    }
    return code.mid(start, at - start);
}

// The literals of a piece of code.
QStringList LiteralsOf(const QString &code)
{
    QStringList literals;
    for (const auto &[line, literal] : ReadSource(code).literals)
        literals << literal;
    return literals;
}

int LineAt(const QString &code, qsizetype at)
{
    return int(code.left(at).count(u'\n')) + 1;
}

// What in one file of the layers that answer clients makes a text outside the catalogue.
QStringList TextsOutsideCatalogue(const QString &name, const QString &source)
{
    static const QRegularExpression pairCall(
        QStringLiteral("(?<![\\w:])(BiText|BiDiText|LangText|SessionText|LangErrorText)\\s*\\("));
    static const QRegularExpression definition(QStringLiteral("^\\s*(inline\\s+)?QString\\s+$"));
    // An error made (thrown, returned or kept), with the bracket of its values.
    static const QRegularExpression error(
        QStringLiteral("(?<![\\w:])((?:std::)?(?:Exception|E[A-Z]\\w*|\\w+_error))\\s*(?=\\()"));
    // A method's error text set.
    static const QRegularExpression errorText(
        QStringLiteral("(?<![\\w:])(?:setError|SetError|(?:LastError|ErrorMessage|m_error)\\s*=)\\s*"));
    QStringList found;
    const TReadSource read = ReadSource(source);
    for (const auto &[line, literal] : read.literals) {
        if (HasArabicLetter(literal))
            found << QStringLiteral("%1:%2: a text outside the catalogue: \"%3\"").arg(name).arg(line).arg(literal);
    }
    for (auto match = pairCall.globalMatch(read.code); match.hasNext();) {
        const QRegularExpressionMatch call = match.next();
        const qsizetype lineStart = read.code.lastIndexOf(u'\n', call.capturedStart()) + 1;
        if (definition.match(read.code.mid(lineStart, call.capturedStart() - lineStart)).hasMatch())
            continue;
        found << QStringLiteral("%1:%2: %3 makes a text outside the catalogue")
                     .arg(name)
                     .arg(LineAt(read.code, call.capturedStart()))
                     .arg(call.captured(1));
    }
    for (auto match = error.globalMatch(read.code); match.hasNext();) {
        const QRegularExpressionMatch made = match.next();
        if (EnglishOnlyErrors().contains(made.captured(1)))
            continue;
        for (const QString &literal : LiteralsOf(BracketedText(read.code, made.capturedEnd()))) {
            if (HasEnglishWords(literal)) {
                found << QStringLiteral("%1:%2: %3 carries an English-only text: \"%4\"")
                             .arg(name)
                             .arg(LineAt(read.code, made.capturedStart()))
                             .arg(made.captured(1), literal);
                break;
            }
        }
    }
    // A sentence a helper returns, or hands its caller through an out-parameter, to be raised or
    // set as the error text there.
    static const QRegularExpression passedOn(QStringLiteral("(?<![\\w:])(?:return\\s+|\\*\\w+\\s*=(?!=)\\s*)"));
    for (auto match = passedOn.globalMatch(read.code); match.hasNext();) {
        const QRegularExpressionMatch passed = match.next();
        // Up to its end, or to the body of a function it returns.
        static const QRegularExpression stop(QStringLiteral("[;{]"));
        const qsizetype end = read.code.indexOf(stop, passed.capturedEnd());
        QString expression = read.code.mid(passed.capturedEnd(), end - passed.capturedEnd());
        // What a LogDetail marks is for the daily log.
        for (qsizetype marked = expression.indexOf(QStringLiteral("LogDetail(")); marked >= 0;
             marked = expression.indexOf(QStringLiteral("LogDetail("), marked + 1)) {
            const qsizetype open = marked + 9;
            expression.remove(open, BracketedText(expression, open).size());
        }
        for (const QString &literal : LiteralsOf(expression)) {
            if (IsEnglishSentence(literal)) {
                found << QStringLiteral("%1:%2: an English sentence passed on: \"%3\"")
                             .arg(name)
                             .arg(LineAt(read.code, passed.capturedStart()))
                             .arg(literal);
                break;
            }
        }
    }
    // A catalogue text glued to something but at a line break, or given values outside its slots.
    static const QRegularExpression catalogueCall(QStringLiteral("(?<![\\w:])SvrText(?:Both|In)?\\s*\\("));
    for (auto match = catalogueCall.globalMatch(read.code); match.hasNext();) {
        const QRegularExpressionMatch call = match.next();
        const qsizetype lineStart = read.code.lastIndexOf(u'\n', call.capturedStart()) + 1;
        if (definition.match(read.code.mid(lineStart, call.capturedStart() - lineStart)).hasMatch())
            continue;
        const qsizetype open = call.capturedEnd() - 1;
        const qsizetype after = open + BracketedText(read.code, open).size();
        qsizetype next = after;
        while (next < read.code.size() && read.code.at(next).isSpace())
            ++next;
        qsizetype previous = call.capturedStart() - 1;
        while (previous > 0 && read.code.at(previous).isSpace())
            --previous;
        const QStringView rest = QStringView(read.code).mid(next);
        bool glued = false;
        if (rest.startsWith(u".arg("))
            glued = true;
        else if (rest.startsWith(u'+') && !rest.startsWith(u"+=") && !rest.startsWith(u"++"))
            glued = !JoinsAtALineBreak(OperandAfter(read.code, next + 1), true);
        if (!glued && previous > 0 && read.code.at(previous) == u'+' && read.code.at(previous - 1) != u'+')
            glued = !JoinsAtALineBreak(OperandBefore(read.code, previous), false);
        if (glued)
            found << QStringLiteral("%1:%2: a catalogue text glued to what is outside its slots")
                         .arg(name)
                         .arg(LineAt(read.code, call.capturedStart()));
    }
    for (auto match = errorText.globalMatch(read.code); match.hasNext();) {
        const QRegularExpressionMatch set = match.next();
        const qsizetype end = read.code.indexOf(u';', set.capturedEnd());
        for (const QString &literal : LiteralsOf(read.code.mid(set.capturedEnd(), end - set.capturedEnd()))) {
            if (HasEnglishWords(literal)) {
                found << QStringLiteral("%1:%2: an English-only error text: \"%3\"")
                             .arg(name)
                             .arg(LineAt(read.code, set.capturedStart()))
                             .arg(literal);
                break;
            }
        }
    }
    return found;
}

} // namespace

TEST(ServerTextsSources, EveryTextSentToClientsIsInTheCatalogue)
{
    const QString root = QStringLiteral(VH_SOURCE_DIR "/");
    QStringList found;
    int files = 0;
    for (const char *folder : {"core", "data", "db", "rpc", "server"}) {
        QDirIterator it(root + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = path.mid(root.size());
            if (name.startsWith(QStringLiteral("server/app/")))
                continue;
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            ++files;
            if (WordFiles().contains(name))
                continue;
            found << TextsOutsideCatalogue(name, QString::fromUtf8(file.readAll()));
        }
    }
    EXPECT_GT(files, 100) << "the source tree was not found at " << VH_SOURCE_DIR;
    EXPECT_TRUE(found.isEmpty()) << "move these into core/Server_Texts.def and name the entry with SvrText, or raise "
                                    "a text that never reaches a client as EProgramError or ELocalError:\n"
                                 << found.join(u'\n').toStdString();
}

// Pieces of code the check must refuse or let pass, as a new site in the tree would be read.
TEST(ServerTextsSources, TellsEnglishOnlyTextsFromMarkedOnes)
{
    struct TCase
    {
        const char *what;
        const char *code;
        bool refused;
    };
    const TCase cases[] = {
        {"an English error thrown", R"(throw Exception(QStringLiteral("Table %1 is gone.").arg(table));)", true},
        {"over two lines", "throw Exception(\n    QStringLiteral(\"The folder is full\"));", true},
        {"returned to be thrown later", R"(return Exception(QStringLiteral("Not a number here"));)", true},
        {"a wire error with its code",
         R"(throw ERpcError(TRpcErrorCode::InvalidParams, QStringLiteral("no such value"));)", true},
        {"a standard error", R"(throw std::runtime_error("value out of range");)", true},
        {"a method's error text", R"(setError(QStringLiteral("Incorrect Table Name"));)", true},
        {"the last error kept", R"(LastError = QStringLiteral("Unsupported field type.");)", true},
        {"an Arabic text", "return QStringLiteral(\"\xd8\xae\xd8\xb7\xd8\xa3\");", true},
        {"a pair function", R"(return BiText(arabic, english);)", true},
        {"from the catalogue", R"(throw Exception(SvrText(TSvrText::TableDoesNotExist, table));)", false},
        // A helper's text, raised by its caller.
        {"an English text a helper returns", R"(return QStringLiteral("Cannot make the folder ") + target;)", true},
        {"passed on through an out-parameter", R"(*error = QStringLiteral("Not a folder: ") + target;)", true},
        {"a detail for the daily log", R"(return LogDetail(QStringLiteral("Cannot make the folder ") + target);)",
         false},
        {"a statement returned", R"x(return QStringLiteral("SELECT lastval()");)x", false},
        // Fragments: a catalogue text with a value glued on, or given values outside its slots.
        {"a catalogue fragment and a name", R"(throw Exception(SvrText(TSvrText::CannotRemove) + path);)", true},
        {"a name and a catalogue fragment", R"(return name + SvrText(TSvrText::CannotRemove);)", true},
        {"values outside the slots", R"(return SvrText(TSvrText::NoRightToCall).arg(method, needs);)", true},
        {"a whole text with its values", R"(throw Exception(SvrText(TSvrText::CannotRemove, path));)", false},
        {"two whole texts on two lines",
         R"(return SvrText(TSvrText::CannotRemove, path) + u'\n' + SvrText(TSvrText::NoBackupWasMade, why);)", false},
        {"a fault of the program", R"(throw EProgramError(QStringLiteral("Only one statement at a time"));)", false},
        {"a text of the process's own", R"(throw ELocalError(QStringLiteral("The key is not a PEM key"));)", false},
        {"a name, not a message", R"(throw ERpcListenError(QStringLiteral("HTTP"), port, reason);)", false},
        {"words in a comment", "// throw Exception(QStringLiteral(\"kept as it was\"));", false},
        {"an error's values only", R"(throw Exception(error.message() + QStringLiteral(": ") + path);)", false},
    };
    for (const TCase &c : cases) {
        const QStringList found = TextsOutsideCatalogue(QStringLiteral("planted.cpp"), QString::fromUtf8(c.code));
        EXPECT_EQ(!found.isEmpty(), c.refused) << c.what << ": " << found.join(u'\n').toStdString();
    }
}
