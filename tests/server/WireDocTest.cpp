// docs/wire.md against the server: its tables of published methods name exactly the methods the
// server's dispatcher has registered, its table of the tables clients write is the server's, and
// its worked login example is what the code sends.

#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "rpc/RpcDispatcher.h"
#include "server/Server_Container.h"
#include "server/security/Table_Rights.h"
#include "support/ServerTestSupport.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList DocLines()
{
    QFile file(QStringLiteral(VH_SOURCE_DIR "/docs/wire.md"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

QStringList Cells(const QString &line)
{
    QString row = line.trimmed();
    if (!row.startsWith(u'|'))
        return {};
    row = row.mid(1);
    if (row.endsWith(u'|'))
        row.chop(1);
    QStringList cells = row.split(u'|');
    for (QString &cell : cells)
        cell = cell.trimmed();
    return cells;
}

// The rows of every table headed "| Method | Parameters | Result | Right |": the method's name
// (backticks removed) and its right (the last cell: a text may hold a bar), in the order listed.
QList<std::pair<QString, QString>> DocumentedMethodRows(const QStringList &lines)
{
    const QStringList header{QStringLiteral("Method"), QStringLiteral("Parameters"), QStringLiteral("Result"),
                             QStringLiteral("Right")};
    QList<std::pair<QString, QString>> rows;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (Cells(lines[i]) != header)
            continue;
        for (i += 2; i < lines.size() && !Cells(lines[i]).isEmpty(); ++i) {
            const QStringList cells = Cells(lines[i]);
            QString name = cells.first();
            name.remove(u'`');
            rows.append({name, cells.size() >= header.size() ? cells.last() : QString()});
        }
    }
    return rows;
}

// The names of those tables, with how often each is listed.
QMap<QString, int> DocumentedMethods(const QStringList &lines)
{
    QMap<QString, int> methods;
    for (const auto &row : DocumentedMethodRows(lines))
        ++methods[row.first];
    return methods;
}

// The "label: value" lines of the fenced block that starts with the tag.
QList<std::pair<QString, QString>> FencedLabels(const QStringList &lines, const QString &tag)
{
    QList<std::pair<QString, QString>> labelled;
    const qsizetype start = lines.indexOf(QStringLiteral("```") + tag);
    for (qsizetype i = start + 1; start >= 0 && i < lines.size() && !lines[i].startsWith(QStringLiteral("```")); ++i) {
        const qsizetype colon = lines[i].indexOf(u':');
        if (colon > 0)
            labelled.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    return labelled;
}

TEST(WireDoc, TheMethodTablesNameEveryRegisteredMethodAndNoOther)
{
    vhtest::ProgramFolderScope folder;
    TServerContainer container;
    const QStringList registered = container.Server().dispatcher().methodNames();
    const QMap<QString, int> documented = DocumentedMethods(DocLines());
    ASSERT_FALSE(documented.isEmpty()) << "docs/wire.md has no table headed | Method | Parameters | Result | Right |";

    QStringList notDocumented;
    for (const QString &name : registered) {
        if (!documented.contains(name))
            notDocumented.append(name);
    }
    QStringList notRegistered;
    QStringList twice;
    const QSet<QString> known(registered.cbegin(), registered.cend());
    for (auto it = documented.cbegin(); it != documented.cend(); ++it) {
        if (!known.contains(it.key()))
            notRegistered.append(it.key());
        if (it.value() > 1)
            twice.append(it.key());
    }
    EXPECT_TRUE(notDocumented.isEmpty()) << "registered but missing from docs/wire.md: "
                                         << notDocumented.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(notRegistered.isEmpty()) << "in docs/wire.md but not registered: "
                                         << notRegistered.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(twice.isEmpty()) << "listed more than once in docs/wire.md: "
                                 << twice.join(QStringLiteral(", ")).toStdString();
}

// Every published method has a right, and the table's Right column says it as the server's
// registration does.
TEST(WireDoc, EachMethodListsTheRightTheServerChecks)
{
    vhtest::ProgramFolderScope folder;
    TServerContainer container;
    const TRpcDispatcher &dispatcher = container.Server().dispatcher();
    for (const QString &name : dispatcher.methodNames())
        EXPECT_TRUE(dispatcher.methodGuard(name).has_value()) << name.toStdString() << " is published without a right";
    for (const auto &[name, right] : DocumentedMethodRows(DocLines())) {
        const std::optional<TRpcGuard> guard = dispatcher.methodGuard(name);
        EXPECT_EQ(right.toStdString(), guard ? guard->Text.toStdString() : std::string()) << name.toStdString();
    }
}

// The example's lines, in order: the user fields, their URL encoding and letter pairs, then the
// same three for the password fields. The login texts the code builds from the fields must be
// the example's, and the server must read the fields back from them.
TEST(WireDoc, TheWorkedLoginExampleIsWhatTheCodeSends)
{
    const QList<std::pair<QString, QString>> example = FencedLabels(DocLines(), QStringLiteral("login-example"));
    ASSERT_EQ(example.size(), 6) << "the login example of docs/wire.md";
    const QStringList user = example[0].second.split(u'|');
    const QStringList password = example[3].second.split(u'|');
    ASSERT_EQ(user.size(), 5);
    ASSERT_EQ(password.size(), 2);
    for (int i : {0, 3}) {
        SCOPED_TRACE(example[i].first.toStdString());
        EXPECT_EQ(UrlEncode(example[i].second), example[i + 1].second);
        EXPECT_EQ(LetterPairEncode(example[i + 1].second), example[i + 2].second);
    }

    const QString userText = AuthUserFields({user[0], user[1], user[2], user[3], user[4], QString(), false});
    const QString passwordText = AuthPasswordFields({password[0], password[1]});
    EXPECT_EQ(userText, example[2].second);
    EXPECT_EQ(passwordText, example[5].second);
    const TClientCredentials read = DecodeClientCredentials(userText, passwordText);
    EXPECT_EQ(QStringList({read.UserName, read.SiteName, read.DbName, read.Mode, read.DbKind}), user);
    EXPECT_EQ(QStringList({read.Password, read.SitePassword}), password);
}

// The names in backticks of a cell.
QStringList Quoted(const QString &cell)
{
    static const QRegularExpression name(QStringLiteral("`([^`]+)`"));
    QStringList names;
    for (auto match = name.globalMatch(cell); match.hasNext();)
        names.append(match.next().captured(1));
    return names;
}

// The table of the tables clients write, "| tables | read | written | rules |", against the
// server's own table of them: every table is listed once, every screen key whose right allows a
// write is named in its row, a table client text may not write is written "only by" a path that
// runs its rules (or "never"), and no table is listed that the server does not know.
TEST(WireDoc, TheTableOfWritableTablesIsTheServers)
{
    const QStringList lines = DocLines();
    const QStringList header{QStringLiteral("tables"), QStringLiteral("read"), QStringLiteral("written"),
                             QStringLiteral("rules")};
    QMap<QString, QStringList> rows; // a table in small letters: its row's cells
    const qsizetype start = std::find_if(lines.cbegin(), lines.cend(),
                                         [&](const QString &line) { return Cells(line) == header; })
        - lines.cbegin();
    ASSERT_LT(start, lines.size()) << "docs/wire.md has no table headed | tables | read | written | rules |";
    for (qsizetype i = start + 2; i < lines.size() && !Cells(lines[i]).isEmpty(); ++i) {
        const QStringList cells = Cells(lines[i]);
        for (const QString &table : Quoted(cells.first())) {
            EXPECT_FALSE(rows.contains(table.toLower())) << table.toStdString() << " is listed twice";
            rows.insert(table.toLower(), cells);
        }
    }
    const QStringList noText = TablesClientTextMayNotWrite();
    for (const TWritableTable &table : WritableTables()) {
        SCOPED_TRACE(table.name.toStdString());
        const auto row = rows.constFind(table.name.toLower());
        if (row == rows.cend()) {
            ADD_FAILURE() << "not listed";
            continue;
        }
        const QString written = row->at(2);
        const QStringList named = Quoted(written);
        QList<const QStringList *> lists{&table.keys, &table.deleteKeys, &table.openKeys, &table.openAddKeys};
        for (const TRowKeys &range : table.rowKeys)
            lists.append(&range.keys);
        for (const QStringList *keys : lists) {
            for (const QString &key : *keys) {
                EXPECT_TRUE(
                    std::any_of(named.cbegin(), named.cend(), [&](const QString &n) { return n.startsWith(key); }))
                    << key.toStdString() << " is not named";
            }
        }
        const bool onlyByItsPaths = written.startsWith(QStringLiteral("only by"))
            || written.startsWith(QStringLiteral("never"));
        EXPECT_EQ(onlyByItsPaths, noText.contains(table.name)) << written.toStdString();
        EXPECT_EQ(written.startsWith(QStringLiteral("never")), (table.rules & trServerKept) != 0)
            << written.toStdString();
        rows.remove(table.name.toLower());
    }
    EXPECT_TRUE(rows.isEmpty()) << "listed but unknown to the server: "
                                << rows.keys().join(QStringLiteral(", ")).toStdString();
}

} // namespace
