/*
 * Runs the server's SQL over one pooled database connection and hands results back as single
 * values, data packets or data sets that load themselves through that connection. Client
 * statements run inside a scope object, which picks a second connection under the client role
 * where one applies and keeps a disconnect from handing either back while a scope is open. Next
 * keys are worked out from the largest stored key, with a lock for taking keys requested
 * beforehand. Failures that a method reports by its return value are kept in LastError, and failed
 * statements go to a daily log as one line, after a small SQL tokenizer has masked password
 * values.
 */
#include "server/base/Pellix11_AdoDB.h"

#include "core/Common_Types_Services.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbConnectionPool.h"
#include "db/DbTransaction.h"
#include "db/PostgresDialect.h"
#include "db/SqlDialect.h"
#include "db/SqlFailure.h"
#include "db/SqlText.h"
#include "server/base/Server_Schema.h"

#include <QDate>
#include <QFile>
#include <QSet>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>

namespace {

QString NotOpenText()
{
    return SvrText(TSvrText::TheDatabaseConnectionIsNotOpen);
}

QString NextKeyUnreadText(const QString &table)
{
    return SvrText(TSvrText::TheNextNumberOfTheTable, table);
}

// ---------------------------------------------------------------------------------------------
// Masking password values in log lines
// ---------------------------------------------------------------------------------------------

struct TSqlToken
{
    // A Word is unquoted, a keyword or a plain identifier; a Name was quoted or bracketed. Keeping
    // them apart stops a column written as "values" from being read as the keyword.
    enum Kind { Word, Name, Literal, Number, Symbol } kind = Symbol;
    // The start and length count in the original text and include quotes or brackets, so a mask
    // can be cut there even though the token's text has lost them.
    qsizetype start = 0;
    qsizetype length = 0;
    QString text; // names without their quotes or brackets
};

// Digits and "$" carry a word on but cannot begin one: TokenizeCode reads "$1" as the symbol "$"
// followed by the number 1.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Splits one stretch of code outside literals, quoted names and comments. Offsets stay relative to
// the whole text, so tokens of different segments can be used together: "a<>1" gives the word a,
// the symbol <> and the number 1.
void TokenizeCode(const QString &text, qsizetype start, qsizetype end, QList<TSqlToken> &tokens)
{
    // Two-character operators must stay one token: MaskComparisons looks for "<>" and "!=" as a
    // whole and would not recognise their halves.
    static const QStringList kPairs{QStringLiteral("<>"), QStringLiteral("!="), QStringLiteral("<="),
                                    QStringLiteral(">=")};
    qsizetype i = start;
    while (i < end) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TSqlToken token;
        token.start = i;
        if (c.isLetter() || c == u'_') {
            token.kind = TSqlToken::Word;
            while (i < end && IsWordChar(text.at(i)))
                ++i;
        } else if (c.isDigit()) {
            token.kind = TSqlToken::Number;
            // Letters and dots belong to the number, so "1.5e3" and "0x1F" are each one token.
            while (i < end && (text.at(i).isLetterOrNumber() || text.at(i) == u'.'))
                ++i;
        } else {
            token.kind = TSqlToken::Symbol;
            i += (i + 1 < end && kPairs.contains(text.mid(i, 2))) ? 2 : 1;
        }
        token.length = i - token.start;
        token.text = text.mid(token.start, token.length);
        tokens.append(token);
    }
}

// Comments yield no token, so a name, its operator and its value become neighbours even with a
// comment between them. A string literal, dollar-quoted or not, is one token whatever it contains.
QList<TSqlToken> TokenizeSql(const QString &text)
{
    QList<TSqlToken> tokens;
    for (const TSqlSegment &segment : ScanSql(text)) {
        switch (segment.kind) {
        case TSqlSegmentKind::Code:
            TokenizeCode(text, segment.start, segment.start + segment.length, tokens);
            break;
        case TSqlSegmentKind::Literal:
        case TSqlSegmentKind::DollarQuoted:
            tokens.append({TSqlToken::Literal, segment.start, segment.length, text.mid(segment.start, segment.length)});
            break;
        case TSqlSegmentKind::QuotedName:
            // Drops the quote at each end. The lower bound of 0 matters for a segment shorter than
            // two characters, since a negative length makes mid() return the rest of the text.
            // Doubled quotes inside the name stay doubled.
            tokens.append({TSqlToken::Name, segment.start, segment.length,
                           text.mid(segment.start + 1, std::max<qsizetype>(0, segment.length - 2))});
            break;
        case TSqlSegmentKind::BracketName:
            tokens.append({TSqlToken::Name, segment.start, segment.length,
                           SqlNameWithoutBrackets(text.mid(segment.start, segment.length))});
            break;
        case TSqlSegmentKind::LineComment:
        case TSqlSegmentKind::BlockComment:
            break;
        }
    }
    return tokens;
}

// An index past the end is simply false, here and in IsKeyword, so the masking code can look ahead
// without testing the size first.
bool IsSymbol(const QList<TSqlToken> &tokens, qsizetype i, const char *symbol)
{
    return i < tokens.size() && tokens[i].kind == TSqlToken::Symbol && tokens[i].text == QLatin1String(symbol);
}

bool IsKeyword(const QList<TSqlToken> &tokens, qsizetype i, const char *word)
{
    return i < tokens.size() && tokens[i].kind == TSqlToken::Word
        && tokens[i].text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Any name containing "pass" counts, in either letter case, so user_pass matches and so does
// passport_no. Literals never count, whatever they contain.
bool IsPasswordName(const TSqlToken &token)
{
    return (token.kind == TSqlToken::Word || token.kind == TSqlToken::Name)
        && token.text.contains(QLatin1String("pass"), Qt::CaseInsensitive);
}

// A range of the original text and what replaces it. The offsets hold only while nothing before
// the range has changed in length.
struct TMask
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString replacement;
};

// The tokens from first to last (inclusive) replaced by one masked value.
TMask MaskOf(const QList<TSqlToken> &tokens, qsizetype first, qsizetype last)
{
    // The range runs from the start of the first token to the end of the last, so spaces and
    // comments between them disappear with the value.
    const qsizetype start = tokens[first].start;
    const qsizetype end = tokens[last].start + tokens[last].length;
    // A single literal keeps its quotes, so 'x' becomes '***' and the logged statement still reads
    // as SQL. A call or other expression becomes a bare ***.
    const bool literal = first == last && tokens[first].kind == TSqlToken::Literal;
    return {start, end - start, literal ? QStringLiteral("'***'") : QStringLiteral("***")};
}

// The index of the ")" that closes the "(" at open; tokens.size() when there is none.
qsizetype MatchingParen(const QList<TSqlToken> &tokens, qsizetype open)
{
    // The parenthesis at open brings the depth to 1, and the answer is the one that brings it back
    // to 0. For "((a))" from index 0 that is index 4.
    int depth = 0;
    for (qsizetype i = open; i < tokens.size(); ++i) {
        if (IsSymbol(tokens, i, "("))
            ++depth;
        else if (IsSymbol(tokens, i, ")") && --depth == 0)
            return i;
    }
    return tokens.size();
}

// Ranges [first, last] of the comma-separated items between the "(" at open and its ")".
QList<QPair<qsizetype, qsizetype>> ParenItems(const QList<TSqlToken> &tokens, qsizetype open, qsizetype *close)
{
    // Only commas at depth 0 separate items: "(1, f(2, 3), 'x')" gives three ranges, with f(2, 3)
    // as one of them. The closing parenthesis ends the last item as a comma would.
    QList<QPair<qsizetype, qsizetype>> items;
    *close = MatchingParen(tokens, open);
    qsizetype first = open + 1;
    int depth = 0;
    for (qsizetype i = open + 1; i <= *close && i < tokens.size(); ++i) {
        if (IsSymbol(tokens, i, "("))
            ++depth;
        else if (IsSymbol(tokens, i, ")") && depth > 0)
            --depth;
        else if ((IsSymbol(tokens, i, ",") && depth == 0) || i == *close) {
            // Nothing between two separators gives no range, so "()" has no items.
            if (i > first)
                items.append({first, i - 1});
            first = i + 1;
        }
    }
    return items;
}

// "<pass column> = value", "<pass column> LIKE value" and the engine's "(user_pass)=(value)".
void MaskComparisons(const QList<TSqlToken> &tokens, QList<TMask> &masks)
{
    // Looks at each password name together with the tokens that follow it, and masks only the
    // value, leaving name and operator readable.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!IsPasswordName(tokens[i]))
            continue;
        // In "(user_pass)=(ab c)" the name is followed by its closing parenthesis, which is
        // stepped over to reach the operator. The result is "(user_pass)=(***)".
        qsizetype j = i + 1;
        if (IsSymbol(tokens, j, ")"))
            ++j;
        const bool op = IsSymbol(tokens, j, "=") || IsSymbol(tokens, j, "<>") || IsSymbol(tokens, j, "!=")
            || IsKeyword(tokens, j, "like") || IsKeyword(tokens, j, "ilike");
        // The increment moves from the operator to the value, so a text that ends at the operator
        // has nothing to mask.
        if (!op || ++j >= tokens.size())
            continue;
        if (IsSymbol(tokens, j, "(")) {
            // Everything inside the parentheses is one value, as an engine message shows it
            // without quotes. If they are never closed, the mask runs to the end of the text.
            const qsizetype close = MatchingParen(tokens, j);
            if (close > j + 1)
                masks.append(MaskOf(tokens, j + 1, std::min(close, tokens.size()) - 1));
        } else if (tokens[j].kind != TSqlToken::Symbol) {
            // A parameter mark such as "?" is a symbol and is left alone: "user_pass = ?" shows no
            // value.
            masks.append(MaskOf(tokens, j, j));
        }
    }
}

// "INSERT INTO t (a, user_pass) VALUES (1, 'x'), (2, 'y')": the values of the pass columns.
void MaskInsertValues(const QList<TSqlToken> &tokens, QList<TMask> &masks)
{
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i) {
        if (!IsKeyword(tokens, i, "insert") || !IsKeyword(tokens, i + 1, "into"))
            continue;
        // Skips the table name up to the column list. Stopping at VALUES keeps the first row of
        // values from being taken for that list.
        qsizetype j = i + 2;
        while (j < tokens.size() && !IsSymbol(tokens, j, "(") && !IsKeyword(tokens, j, "values"))
            ++j;
        if (!IsSymbol(tokens, j, "("))
            continue;
        qsizetype close = 0;
        QList<int> passColumns;
        const auto columns = ParenItems(tokens, j, &close);
        for (int c = 0; c < columns.size(); ++c) {
            // An item is judged by its last token, which in a qualified name is the column itself.
            if (IsPasswordName(tokens[columns[c].second]))
                passColumns.append(c);
        }
        j = close + 1;
        if (passColumns.isEmpty() || !IsKeyword(tokens, j, "values"))
            continue;
        ++j;
        // Goes through the rows one by one, using the positions found in the column list: with
        // user_pass second of two columns, the second item of each row is masked.
        while (IsSymbol(tokens, j, "(")) {
            const auto values = ParenItems(tokens, j, &close);
            for (int c : passColumns) {
                // A row with fewer items than the column list has no value at that position.
                if (c < values.size())
                    masks.append(MaskOf(tokens, values[c].first, values[c].second));
            }
            j = close + 1;
            if (!IsSymbol(tokens, j, ","))
                break;
            ++j;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Rows of a statement as a data packet
// ---------------------------------------------------------------------------------------------

TFieldType FieldTypeOf(const QMetaType &type)
{
    return FieldTypeOfMetaType(type.id());
}

QVariant FieldValueOf(const QVariant &value, TFieldType type)
{
    // A null stays an invalid variant. Converted like the rest it would turn into 0, false or an
    // empty text and could no longer be told from a real value.
    if (value.isNull())
        return QVariant();
    switch (type) {
    case ftInteger:
        return value.toInt();
    case ftLargeint:
        return value.toLongLong();
    case ftCurrency:
        return QVariant::fromValue(MoneyFromDbValue(value));
    case ftBoolean:
        return value.toBool();
    case ftDateTime:
        return value.toDateTime();
    case ftBlob:
        return value.toByteArray();
    default:
        return value.toString();
    }
}

// Two columns of one name (a join) would make two fields of one name: the later ones get "_1",
// "_2" and so on.
QString UniqueFieldName(const QString &name, QSet<QString> &used)
{
    // Names are compared in lower case and each candidate is tried against those already given
    // out: Name, name, NAME become Name, name_1, NAME_2. A real column called name_1 that came
    // earlier is stepped over in the same way.
    QString candidate = name;
    for (int n = 1; used.contains(candidate.toLower()); ++n)
        candidate = name + u'_' + QString::number(n);
    used.insert(candidate.toLower());
    return candidate;
}

// Reads the query to its end. The fields come from the result's description rather than from a
// row, so an empty result still has its columns.
TDataPacket PacketFromQuery(QSqlQuery &query)
{
    TDataPacket packet;
    const QSqlRecord record = query.record();
    QSet<QString> used;
    for (int i = 0; i < record.count(); ++i) {
        TFieldDef def;
        def.Name = UniqueFieldName(record.fieldName(i), used);
        def.DataType = FieldTypeOf(record.field(i).metaType());
        packet.Fields.Append(def);
    }
    while (query.next()) {
        QVariantList row;
        // Each value is converted by the type its field was declared with, so the rows always
        // agree with the field list.
        for (int i = 0; i < record.count(); ++i)
            row.append(FieldValueOf(query.value(i), packet.Fields[i].DataType));
        packet.Rows.append(row);
    }
    return packet;
}

// ---------------------------------------------------------------------------------------------
// Next keys
// ---------------------------------------------------------------------------------------------

enum class TKeyKind { Text, Whole, Fractional, Unsupported };

TKeyKind KeyKindOf(const QMetaType &type)
{
    switch (FieldTypeOf(type)) {
    case ftInteger:
    case ftLargeint:
        return TKeyKind::Whole;
    case ftCurrency:
        return TKeyKind::Fractional;
    case ftString:
        // Other types may be carried as ftString too; only a column whose own type is text has
        // keys that can be counted up by their trailing digits.
        return type.id() == QMetaType::QString ? TKeyKind::Text : TKeyKind::Unsupported;
    default:
        return TKeyKind::Unsupported;
    }
}

// Counts only 0 to 9, because IncrementDigits works on those characters alone; other Unicode
// digits end the run. "A-007" gives 3 and "A" gives 0.
qsizetype TrailingDigitCount(const QString &text)
{
    qsizetype n = 0;
    while (n < text.size()) {
        const char16_t c = text.at(text.size() - 1 - n).unicode();
        if (c < u'0' || c > u'9')
            break;
        ++n;
    }
    return n;
}

// The decimal digits plus one, keeping their width unless it grows ("09" gives "10", "99" "100").
QString IncrementDigits(QString digits)
{
    // Works from the right on the characters, so the length of the number has no limit: in "199"
    // both nines become 0 and the 1 becomes 2, giving "200". Only a text made up of nines leaves
    // the loop and gains a digit.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits.at(i) != u'9') {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
        digits[i] = u'0';
    }
    return u'1' + digits;
}

// Orders keys by their trailing number (by value, however long), then by their text.
struct TTextKeyChoice
{
    // Keeps the whole key beside its number, because next() needs the prefix and the zero padding
    // that bestNumber has lost.
    QString bestNumbered;
    QString bestNumber; // without leading zeros
    QString bestPlain;
    bool anyNumbered = false;
    bool anyPlain = false;

    void add(const QString &key)
    {
        const qsizetype digits = TrailingDigitCount(key);
        if (digits == 0) {
            // Keys without trailing digits are ranked apart, by text alone, and matter only if no
            // key has a number.
            if (!anyPlain || key > bestPlain)
                bestPlain = key;
            anyPlain = true;
            return;
        }
        QString number = key.right(digits);
        // Leading zeros go so that length can stand for size, but one digit is always kept: "000"
        // becomes "0".
        while (number.size() > 1 && number.startsWith(u'0'))
            number.remove(0, 1);
        if (!anyNumbered || greater(number, key)) {
            bestNumber = number;
            bestNumbered = key;
        }
        anyNumbered = true;
    }

    bool greater(const QString &number, const QString &key) const
    {
        // Without leading zeros a longer number is the larger one, so 10 beats 9 although "9"
        // sorts after "10". At equal length, text order is number order.
        if (number.size() != bestNumber.size())
            return number.size() > bestNumber.size();
        if (number != bestNumber)
            return number > bestNumber;
        // Equal numbers are settled by the whole key: of "A7" and "B7" the second wins, whatever
        // order the rows arrive in.
        return key > bestNumbered;
    }

    // From "A9", "A10" and "Z" the next key is "A11"; from "A099" it is "A100". With only "A" and
    // "B" it is "B1", and with no keys at all it is "1".
    QString next() const
    {
        if (anyNumbered) {
            const qsizetype digits = TrailingDigitCount(bestNumbered);
            return bestNumbered.left(bestNumbered.size() - digits) + IncrementDigits(bestNumbered.right(digits));
        }
        return anyPlain ? bestPlain + u'1' : QStringLiteral("1");
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Log
// ---------------------------------------------------------------------------------------------

QString MaskSqlPasswords(const QString &text)
{
    const QList<TSqlToken> tokens = TokenizeSql(text);
    QList<TMask> masks;
    MaskComparisons(tokens, masks);
    MaskInsertValues(tokens, masks);
    // Replacing from the end backwards keeps the offsets of the masks still to come valid,
    // although a replacement may be longer or shorter than the value.
    std::sort(masks.begin(), masks.end(), [](const TMask &a, const TMask &b) { return a.start > b.start; });
    QString result = text;
    qsizetype limit = result.size();
    for (const TMask &mask : masks) {
        if (mask.start + mask.length > limit)
            continue; // overlaps a range already masked
        result.replace(mask.start, mask.length, mask.replacement);
        limit = mask.start;
    }
    return result;
}

void LogSqlError(const QString &text)
{
    // Masking must come before the line breaks are removed: a "--" comment ends at its line break,
    // and without it the tokenizer would skip the rest of the statement as comment.
    QString line = MaskSqlPasswords(text);
    // The pair is replaced first, so that a Windows line break leaves one space and not two.
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(u'\n', u' ');
    line.replace(u'\r', u' ');
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    const QString fileName = DailyLogFileName(QDate::currentDate());
    // Unbuffered, so that the line reaches the file in one write and lines of several sessions
    // never interleave.
    QFile file(fileName);
    // A write that comes up short counts as a failure like an open that fails; the line, already
    // masked, then goes to stderr instead.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
        || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "Unable to write the log %s: %s\n%s", qUtf8Printable(fileName),
                     qUtf8Printable(file.errorString()), bytes.constData());
    }
}

// ---------------------------------------------------------------------------------------------
// TADODataSet
// ---------------------------------------------------------------------------------------------

TADODataSet::TADODataSet(Tx11AdoConnection *connection, const QString &sql, const QVariantList &values)
    : m_connection(connection),
      m_sql(sql),
      m_values(values)
{
    // Registering lets RequeryAll find the data set and lets the connection's destructor clear the
    // pointer held here.
    if (m_connection)
        m_connection->m_dataSets.append(this);
    SetReadOnly(true);
}

// The pointer is null when the connection was destroyed first, and there is then no list left to
// leave.
TADODataSet::~TADODataSet()
{
    if (m_connection)
        m_connection->Forget(this);
}

// The statement runs only now, not in the constructor, so an error in it appears when the data set
// is opened.
void TADODataSet::OpenData(IPacketSink &sink)
{
    if (!m_connection)
        throw Exception(NotOpenText());
    FeedPacket(m_connection->QueryPacket(m_sql, m_values), sink);
}

// Runs the same statement again with the values given at construction.
bool TADODataSet::RefreshData(IPacketSink &sink)
{
    OpenData(sink);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tx11AdoDataSet
// ---------------------------------------------------------------------------------------------

QString Tx11AdoDataSet::GetFormText(int number) const
{
    if (!FormText)
        return SvrText(TSvrText::FormTextComponentMissing);
    return FormText(number);
}

// Refuses the change while the current row's LockedField is true, with the form's text for
// LockedMsgID. A blank LockedField switches the check off.
void Tx11AdoDataSet::CheckLocked()
{
    if (LockedField.trimmed().isEmpty())
        return;
    // FieldByName raises the field-not-found error for a column the rows do not have.
    if (FieldByName(LockedField)->AsBoolean())
        ShowErrorAbort(GetFormText(LockedMsgID));
}

// The checks go from the silent refusal through the row lock to the question, so the user is not
// asked about a delete that would be refused anyway. The base method runs only once all have
// passed.
void Tx11AdoDataSet::DoBeforeDelete()
{
    if (!AllowDelete)
        throw EAbort();
    CheckLocked();
    // With ConfirmDel set, a missing Confirm callback counts as a refusal, so nothing is deleted
    // unasked.
    if (ConfirmDel && !(Confirm && Confirm(GetFormText(ConfirmMsgID))))
        throw EAbort();
    TDataSet::DoBeforeDelete();
}

void Tx11AdoDataSet::DoBeforeEdit()
{
    CheckLocked();
    TDataSet::DoBeforeEdit();
}

void Tx11AdoDataSet::DoBeforeInsert()
{
    if (!AllowInsert)
        throw EAbort();
    TDataSet::DoBeforeInsert();
}

// ---------------------------------------------------------------------------------------------
// Tx11AdoConnection: state
// ---------------------------------------------------------------------------------------------

Tx11AdoConnection::Tx11AdoConnection(const TDbParams &params) : m_params(params)
{}

Tx11AdoConnection::~Tx11AdoConnection()
{
    // A data set may outlive its connection. With the pointer cleared, opening it raises the
    // not-open text and its destructor leaves this object alone.
    for (TADODataSet *dataSet : std::as_const(m_dataSets))
        dataSet->m_connection = nullptr;
    for (std::unique_ptr<TDbConnection> &retired : m_retired)
        ReturnPooledConnection(std::move(retired));
    ReturnPooledConnection(std::move(m_client));
    ReturnPooledConnection(std::move(m_connection));
}

// Connects or disconnects only on a change of state, so asking for an open connection again does
// not replace the one in use.
void Tx11AdoConnection::SetConnected(bool connected)
{
    if (Connected())
        ++m_totalUsers;
    if (connected && !Connected())
        Connect();
    else if (!connected && Connected())
        Disconnect();
}

void Tx11AdoConnection::OpenConnection()
{
    SetConnected(true);
}

void Tx11AdoConnection::Connect()
{
    // If opening raises, the user count below is not touched.
    m_connection = OpenPooledConnection(m_params);
    ++m_totalUsers;
}

void Tx11AdoConnection::Disconnect()
{
    if (m_clientStatements > 0) {
        // Client statements' scopes are open on them: they are handed back once those end.
        m_retired.push_back(std::move(m_client));
        // Moving the pointer leaves the TDbConnection at its address, so references held by the
        // open scopes stay valid, while connection() raises from here on.
        m_retired.push_back(std::move(m_connection));
    } else {
        ReturnPooledConnection(std::move(m_client));
        ReturnPooledConnection(std::move(m_connection));
    }
    if (m_totalUsers >= 1)
        --m_totalUsers;
}

TDbConnection &Tx11AdoConnection::connection()
{
    if (!m_connection)
        RaiseNotOpen();
    return *m_connection;
}

// Gives the main connection unless client statements are to run under their own role, the engine
// is Postgres and the main connection does not already use that role. The second connection is
// opened at first need and kept until the disconnect.
TDbConnection &Tx11AdoConnection::clientConnection()
{
    TDbConnection &open = connection();
    if (!m_clientSqlAsClientRole || open.engine() != DbEngine::Postgres || open.params().asClientRole)
        return open;
    if (!m_client) {
        // A copy of the open connection's settings that differs only in the role.
        TDbParams params = open.params();
        params.asClientRole = true;
        try {
            m_client = OpenPooledConnection(params);
        } catch (const Exception &error) {
            // At a limit the client is told which one; the engine's own words go to the log.
            const QString engineWords = EngineWordsOf(error);
            // Checked before the password case; a failure that is neither a limit nor a refused
            // password goes on unchanged.
            const QString limit = ConnectionLimitText(engineWords);
            if (!limit.isEmpty())
                throw Exception(limit);
            // A role made under another server password refuses the login: it is given this
            // server's password once.
            if (!engineWords.contains(QStringLiteral("password authentication failed")))
                throw;
            // Runs over the main connection, which is open at this point, since the client role
            // itself cannot log in yet.
            SetClientRolePassword(open);
            // The only second try: if this login fails as well, its error goes to the caller.
            m_client = std::make_unique<TDbConnection>(params);
        }
    }
    return *m_client;
}

namespace {

// A static inside the function is built at first use, so the hook can be set during start-up
// whatever the order of initialisation.
std::function<void(Tx11AdoConnection &)> &ClientStatementsStartHook()
{
    static std::function<void(Tx11AdoConnection &)> hook;
    return hook;
}

} // namespace

// One hook serves the whole process; a new one replaces the old, and an empty function turns it
// off.
void SetClientStatementsStartHook(std::function<void(Tx11AdoConnection &connection)> hook)
{
    ClientStatementsStartHook() = std::move(hook);
}

// The client connection is obtained before anything is counted, so a login that fails leaves the
// owner's count as it was.
TClientStatements::TClientStatements(Tx11AdoConnection &connection)
    : m_owner(connection),
      m_db(connection.clientConnection())
{
    m_scope = std::make_unique<TClientSqlScope>(m_db, ServerOnlyTables());
    m_db.noteCheckedStatement(m_owner.m_checked);
    // From here on a disconnect sets the connections aside instead of handing them back. The hook
    // below runs after this, so that holds during the hook too.
    ++m_owner.m_clientStatements;
    if (const auto &hook = ClientStatementsStartHook())
        hook(m_owner);
}

TClientStatements::~TClientStatements()
{
    // The scope must end before the connections are handed back, because it works on one of them.
    m_scope.reset();
    // Scopes may overlap on one connection object; only the last one to end releases what a
    // disconnect left behind.
    if (--m_owner.m_clientStatements > 0)
        return;
    for (std::unique_ptr<TDbConnection> &retired : m_owner.m_retired)
        ReturnPooledConnection(std::move(retired));
    m_owner.m_retired.clear();
}

// Compares addresses to see whether the connection this scope started on is still the current one;
// after a disconnect or a reconnect it is not. A retired connection lives until the last scope
// ends, so a new one cannot take its address meanwhile.
bool TClientStatements::open() const
{
    const TDbConnection *client = m_owner.m_client ? m_owner.m_client.get() : m_owner.m_connection.get();
    return client == &m_db;
}

// Ask through here for each use instead of keeping the reference, so that a disconnect in between
// is noticed.
TDbConnection &TClientStatements::connection() const
{
    if (!open())
        m_owner.RaiseNotOpen();
    return m_db;
}

QString Tx11AdoConnection::NotOpenMessage()
{
    return NotOpenText();
}

QString Tx11AdoConnection::NotOpenReason() const
{
    return m_notOpenReason.isEmpty() ? NotOpenText() : m_notOpenReason;
}

void Tx11AdoConnection::RaiseNotOpen() const
{
    throw Exception(NotOpenReason());
}

void Tx11AdoConnection::Forget(TADODataSet *dataSet)
{
    m_dataSets.removeAll(dataSet);
}

// ---------------------------------------------------------------------------------------------
// Lookups
// ---------------------------------------------------------------------------------------------

QVariant Tx11AdoConnection::Lookup(TDbConnection &db, const QString &table, const QString &expression,
                                   const QString &condition, const QVariantList &values, bool *failed, bool oneRow)
{
    return LookupText(db, SelectText(expression, table, condition), values, failed, oneRow);
}

// Gives the first column of the first row. No row, a null and a failed statement all give 0; only
// the failed flag tells the last one apart, with the reason in LastError.
QVariant Tx11AdoConnection::LookupText(TDbConnection &db, const QString &sql, const QVariantList &values, bool *failed,
                                       bool oneRow)
{
    *failed = false;
    try {
        if (oneRow) {
            QVariant value;
            db.forEachRow(sql, values, [&](const QSqlQuery &row) {
                // Later rows are read but do not replace the first value.
                if (!value.isValid())
                    value = row.value(0);
            });
            return value.isValid() && !value.isNull() ? value : QVariant(0);
        }
        QSqlQuery query = db.exec(sql, values);
        if (db.nextRow(query) && !query.value(0).isNull())
            return query.value(0);
    } catch (const std::exception &error) {
        LastError = ErrorText(error);
        LogSqlError(LastError + u':' + sql);
        *failed = true;
    }
    return QVariant(0);
}

// On a closed connection the result is an invalid variant, while a failed lookup gives 0 and sets
// LastError.
QVariant Tx11AdoConnection::LookupValue(const QString &table, const QString &expression, const QString &condition,
                                        const QVariantList &values)
{
    if (!Connected())
        return QVariant();
    bool failed = false;
    return Lookup(*m_connection, table, expression, condition, values, &failed);
}

// A closed connection counts as 0 rows.
int Tx11AdoConnection::CountRows(const QString &table, const QString &condition, const QVariantList &values)
{
    const QVariant count = LookupValue(table, QStringLiteral("Count(*) As The_Total_Count"), condition, values);
    return count.isValid() ? count.toInt() : 0;
}

// The engine's maximum over no rows is null, which the lookup turns into 0.
QVariant Tx11AdoConnection::MaxValue(const QString &table, const QString &field, const QString &condition,
                                     const QVariantList &values)
{
    return LookupValue(table, QStringLiteral("Max(") + field + QStringLiteral(") As The_Max_Value"), condition, values);
}

QVariant Tx11AdoConnection::SumValue(const QString &table, const QString &field, const QString &condition,
                                     const QVariantList &values)
{
    const QVariant sum = LookupValue(table, QStringLiteral("Sum(") + field + QStringLiteral(") As The_Sum_Amount"),
                                     condition, values);
    // An invalid or blank result becomes the text "0", so callers always have something that reads
    // as a number; otherwise the value keeps the type the lookup gave it.
    if (sum.toString().trimmed().isEmpty())
        return QVariant(QStringLiteral("0"));
    return sum;
}

// A closed connection gives an invalid variant; a field the table does not have raises.
QVariant Tx11AdoConnection::GetNextID(const QString &table, const QString &field, const QString &condition,
                                      const QVariantList &values)
{
    if (!Connected())
        return QVariant();
    return NextKeyUnderLock(*m_connection, table, field, condition, values);
}

QVariant Tx11AdoConnection::GetClientNextID(const QString &table, const QString &field, const QString &condition,
                                            const QString &checkedMax,
                                            const std::function<QString(const QString &)> &checkText)
{
    if (!Connected())
        RaiseNotOpen();
    // The lock for taking keys is taken and let go before the client's condition runs: taking it
    // waits for the writes to the table still open, so the read that follows sees them, and
    // nothing is read under it, so a writer waits for it no longer than the lock statement. The
    // condition then runs in its scope holding no lock. A write committed after that read comes
    // after the call, as one committed after the answer does; a row saved with a key taken
    // meanwhile gets a fresh one (Master_Keys.h, the voucher postings).
    m_connection->passLock(m_connection->dialect().lockForNextKeySql(table));
    // Cleared so that the text raised below belongs to this call and not to an earlier failure.
    LastError.clear();
    const TClientStatements statements(*this);
    // Two ways in for a checked statement: checkedMax replaces the built one for number keys,
    // while checkText is given the built one for text keys and returns what is run.
    const QVariant next = NextKey(statements.connection(), table, field, condition, {}, checkedMax, checkText);
    // NextKey reports most failures by an invalid value; here they become an exception, with a
    // general text if no reason was recorded.
    if (!next.isValid())
        throw Exception(LastError.isEmpty() ? NextKeyUnreadText(table) : LastError);
    return next;
}

// The same text NextKey builds for a number key when it is given no statement of its own.
QString Tx11AdoConnection::MaxKeySelectText(const QString &table, const QString &field, const QString &condition)
{
    return SelectText(QStringLiteral("Max(") + field + u')', table, condition);
}

QVariant Tx11AdoConnection::NextKeyUnderLock(TDbConnection &reader, const QString &table, const QString &field,
                                             const QString &condition, const QVariantList &values)
{
    // The largest key is read inside a write transaction that holds the lock for taking keys:
    // the caller's, so that the row it writes with the key is in before another session reads,
    // or else one of its own, which waits for other sessions' write transactions to end first.
    std::optional<TDbTransaction> transaction;
    // Inside the caller's transaction none is opened, and nothing is committed here: the caller
    // decides when its work ends.
    if (!m_connection->inTransaction())
        transaction.emplace(*m_connection);
    // A dialect may have no such statement; an empty text means there is nothing to run.
    const QString lock = m_connection->dialect().lockForNextKeySql(table);
    if (!lock.isEmpty())
        m_connection->exec(lock);
    const QVariant next = NextKey(reader, table, field, condition, values);
    // Commits only a transaction begun here, and only when a key was read.
    if (transaction && next.isValid())
        transaction->commit();
    return next;
}

QVariant Tx11AdoConnection::NextKey(TDbConnection &db, const QString &table, const QString &field,
                                    const QString &condition, const QVariantList &values, const QString &maxSql,
                                    const std::function<QString(const QString &)> &checkText)
{
    // The column's type in the catalogue decides how keys are counted, not the values found, so an
    // empty table works as well.
    const QSqlRecord record = db.catalogue().record(table);
    const int index = record.indexOf(SqlNameWithoutBrackets(field));
    // A wrong column name raises, unlike a failed read, which gives an invalid value.
    if (index < 0)
        throw Exception(SvrText(TSvrText::FieldNotFound, SqlNameWithoutBrackets(field)));

    bool failed = false;
    const QString maxText = maxSql.isEmpty() ? MaxKeySelectText(table, field, condition) : maxSql;
    switch (KeyKindOf(record.field(index).metaType())) {
    // A largest key of 41 gives 42; an empty table gives 0 from the lookup and so 1.
    case TKeyKind::Whole: {
        const QVariant largest = LookupText(db, maxText, values, &failed, true);
        return failed ? QVariant() : QVariant(largest.toLongLong() + 1);
    }
    // One whole unit is added and the fraction stays: 12.5 gives 13.5. The sum is made in Money
    // and turned into a double only at the end.
    case TKeyKind::Fractional: {
        const QVariant largest = LookupText(db, maxText, values, &failed, true);
        if (failed)
            return QVariant();
        return QVariant((MoneyFromDbValue(largest) + Money(1)).toDouble());
    }
    case TKeyKind::Text: {
        // The largest key by text order is not the last one given out ("A9" sorts after "A10"),
        // so every key is read and compared by its trailing number.
        const QString built = SelectText(field, table, condition);
        // The max statement is not used for text keys; this one selects every key that meets the
        // condition.
        const QString sql = checkText ? checkText(built) : built;
        try {
            QSqlQuery query = db.exec(sql, values);
            TTextKeyChoice choice;
            while (db.nextRow(query)) {
                // Null keys are passed over; if there are no others, the choice is "1".
                if (!query.value(0).isNull())
                    choice.add(query.value(0).toString());
            }
            return QVariant(choice.next());
        } catch (const std::exception &error) {
            LastError = ErrorText(error);
            LogSqlError(LastError + u':' + sql);
            return QVariant();
        }
    }
    case TKeyKind::Unsupported:
        break;
    }
    // No statement has run for such a column, so the log line names the table and field instead of
    // SQL.
    LastError = SvrText(TSvrText::GetNextIdUnsupportedType);
    WriteLogLine(LastError + QStringLiteral(" ") + table + u'.' + field);
    return QVariant();
}

// ---------------------------------------------------------------------------------------------
// Statements
// ---------------------------------------------------------------------------------------------

bool Tx11AdoConnection::ExecScript(const QString &script)
{
    if (!Connected())
        return false;
    // The statements run one at a time, so the log names the one that failed. No transaction is
    // opened here: unless the caller has one to undo, the statements before the failure keep their
    // effect.
    for (const QString &statement : SplitSqlStatements(script)) {
        try {
            ExecuteSQL(statement);
        } catch (const std::exception &error) {
            LastError = ErrorText(error);
            LogSqlError(LastError + u':' + statement);
            return false;
        }
    }
    return true;
}

// Raises on any failure and leaves LastError and the log to the caller, as ExecScript does for its
// statements.
void Tx11AdoConnection::ExecuteSQL(const QString &sql, const QVariantList &values)
{
    if (!Connected())
        RaiseNotOpen();
    m_connection->exec(sql, values);
}

// A null result means a closed connection or a failed statement. On a failure the new data set is
// destroyed on return, which also takes it off the connection's list.
std::unique_ptr<TADODataSet> Tx11AdoConnection::OpenQuery(const QString &sql, bool readOnly, const QVariantList &values)
{
    Q_UNUSED(readOnly)
    if (!Connected())
        return nullptr;
    auto dataSet = std::make_unique<TADODataSet>(this, sql, values);
    try {
        dataSet->Open();
    } catch (const std::exception &error) {
        const QString message = ErrorText(error);
        // Here LastError carries the statement after the message, on a line of its own, while the
        // log gets both in one line.
        LastError = message + QStringLiteral("\r\n") + sql;
        LogSqlError(message + u':' + sql);
        return nullptr;
    }
    return dataSet;
}

// The packet holds every row by the time this returns, so the caller needs neither the query nor
// the connection to use it.
TDataPacket Tx11AdoConnection::QueryPacket(const QString &sql, const QVariantList &values)
{
    if (!Connected())
        RaiseNotOpen();
    QSqlQuery query = m_connection->exec(sql, values);
    return PacketFromQuery(query);
}

void Tx11AdoConnection::RequeryAll()
{
    // Works on a copy, because a refresh may run code that opens or destroys data sets and so
    // changes the list.
    const QList<TADODataSet *> dataSets = m_dataSets;
    for (TADODataSet *dataSet : dataSets) {
        // The membership test must come first: a data set destroyed during the loop is still in
        // the copy and must not be touched. Those not in browse state are passed over, so an edit
        // under way is not disturbed and a closed one stays closed.
        if (!m_dataSets.contains(dataSet) || dataSet->State() != dsBrowse)
            continue;
        try {
            dataSet->Refresh();
        } catch (...) {
            // One data set that cannot be read again must not keep the others stale.
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Settings table
// ---------------------------------------------------------------------------------------------

bool Tx11AdoConnection::OpenSettings()
{
    if (!Connected()) {
        LastError = NotOpenReason();
        return false;
    }
    try {
        // The condition is never true, so this reads no row and only proves that the table and its
        // three columns can be selected.
        m_connection->exec(QStringLiteral("Select Setting_id, Setting_name, Setting_value From ") + m_settingsTableName
                           + QStringLiteral(" Where 1 = 0"));
        return true;
    } catch (const std::exception &error) {
        LastError = ErrorText(error);
        return false;
    }
}

// An empty optional means there is no such row; a row whose value is null gives an optional
// holding a null. GetSetting relies on that difference.
std::optional<QVariant> Tx11AdoConnection::FindSetting(int number)
{
    if (!Connected()) {
        LastError = NotOpenReason();
        RaiseNotOpen();
    }
    try {
        // A kept statement: a lease's recomputation reads its tax rates at every receipt.
        std::optional<QVariant> found;
        m_connection->forEachRow(QStringLiteral("Select Setting_value From ") + m_settingsTableName
                                     + QStringLiteral(" Where Setting_id = ?"),
                                 {number}, [&](const QSqlQuery &row) {
                                     // Should several rows carry the number, the first one read
                                     // counts.
                                     if (!found)
                                         found = row.value(0);
                                 });
        return found;
    } catch (const Exception &error) {
        LastError = error.message();
        throw;
    }
}

// Reading can write: a setting with no row is stored with the default, so later calls find it. A
// closed connection gives the default and stores nothing.
QVariant Tx11AdoConnection::GetSetting(int number, const QVariant &defaultValue)
{
    if (!Connected())
        return defaultValue;
    const std::optional<QVariant> stored = FindSetting(number);
    if (!stored) {
        SetSetting(number, QString(), defaultValue);
        return defaultValue;
    }
    // A row that exists but is empty gives the default too, yet is left as it is.
    if (stored->isNull() || stored->toString().isEmpty())
        return defaultValue;
    return *stored;
}

// False means that no row has this number. A name already stored is kept, and the given one fills
// in only where it is null or empty, so a call without a name erases nothing.
bool Tx11AdoConnection::UpdateSetting(int number, const QString &name, const QString &text)
{
    QSqlQuery query = m_connection->exec(
        QStringLiteral("Update ") + m_settingsTableName
            + QStringLiteral(" Set Setting_value = ?, Setting_name = Case When Setting_name Is Null"
                             " Or Setting_name = '' Then ? Else Setting_name End Where Setting_id = ?"),
        {text, name, number});
    return query.numRowsAffected() > 0;
}

void Tx11AdoConnection::SetSetting(int number, const QString &name, const QVariant &value)
{
    if (!Connected())
        RaiseNotOpen();
    const QString text = SettingValueText(value);
    // The usual case is an existing row; only when the update touches none is one inserted.
    if (UpdateSetting(number, name, text))
        return;
    // If two sessions find no row and both insert, the later insert can fail on the number. The
    // update is then tried again, but not inside a transaction, which Postgres refuses to continue
    // after a failed statement.
    try {
        m_connection->exec(QStringLiteral("Insert Into ") + m_settingsTableName
                               + QStringLiteral(" (Setting_id, Setting_name, Setting_value) Values (?, ?, ?)"),
                           {number, name, text});
    } catch (const Exception &) {
        // Another session may have made the row since the update found none; outside a
        // transaction the update can simply run again.
        if (!m_connection->inTransaction() && UpdateSetting(number, name, text))
            return;
        // Inside a transaction, or when there is still no row to update, the insert's own error
        // goes to the caller.
        throw;
    }
}
