// Reads the code of the layers that answer clients (core, data, db, rpc, server; not server/app,
// whose windows only the server's own user sees) and fails on a text made there outside the
// catalogue of the server's texts (core/Server_Texts.def): a call of the pair functions (BiText,
// BiDiText, LangText, SessionText, LangErrorText), or a string with an Arabic letter anywhere but
// in the catalogue. It reads every line, so no text escapes it the way a text no test provokes
// escapes a check of what the server sends. The files below hold words that are data, not
// messages (names of days and months, number words, rows a new database is filled with), or make
// texts for the programs' own windows.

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
        {QStringLiteral("data/Pellix11_DbFields.cpp"), "the time marks a time field reads"},
        {QStringLiteral("db/PostgresDialect.cpp"), "day names and time marks of the SQL functions"},
        {QStringLiteral("server/base/Server_Schema.cpp"), "rows a new database is filled with"},
        {QStringLiteral("server/base/Common_Types_Server.cpp"), "the first group's name, letters of names"},
        {QStringLiteral("server/books/Cash_Transfers.cpp"), "the description stored on a transfer's vouchers"},
    };
    return files;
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

} // namespace

TEST(ServerTextsSources, EveryTextSentToClientsIsInTheCatalogue)
{
    const QString root = QStringLiteral(VH_SOURCE_DIR "/");
    static const QRegularExpression pairCall(
        QStringLiteral("(?<![\\w:])(BiText|BiDiText|LangText|SessionText|LangErrorText)\\s*\\("));
    static const QRegularExpression definition(QStringLiteral("^\\s*(inline\\s+)?QString\\s+$"));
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
            const auto exempt = WordFiles().constFind(name);
            if (exempt != WordFiles().constEnd())
                continue;
            const TReadSource read = ReadSource(QString::fromUtf8(file.readAll()));
            for (const auto &[line, literal] : read.literals) {
                if (HasArabicLetter(literal))
                    found << QStringLiteral("%1:%2: a text outside the catalogue: \"%3\"")
                                 .arg(name)
                                 .arg(line)
                                 .arg(literal);
            }
            for (auto match = pairCall.globalMatch(read.code); match.hasNext();) {
                const QRegularExpressionMatch call = match.next();
                const qsizetype lineStart = read.code.lastIndexOf(u'\n', call.capturedStart()) + 1;
                if (definition.match(read.code.mid(lineStart, call.capturedStart() - lineStart)).hasMatch())
                    continue;
                const int line = int(read.code.left(call.capturedStart()).count(u'\n')) + 1;
                found << QStringLiteral("%1:%2: %3 makes a text outside the catalogue")
                             .arg(name)
                             .arg(line)
                             .arg(call.captured(1));
            }
        }
    }
    EXPECT_GT(files, 100) << "the source tree was not found at " << VH_SOURCE_DIR;
    EXPECT_TRUE(found.isEmpty()) << "move these into core/Server_Texts.def and name the entry with SvrText:\n"
                                 << found.join(u'\n').toStdString();
}
