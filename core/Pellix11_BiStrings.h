#pragma once

// Numbered bilingual text tables: the table each form keeps its messages in (TxBiStrings), the
// component holding one plain list of texts (Tx11Strings), the stored form of a table's items,
// the question hook the tables ask through, and the multi-pattern text replacement.

#include "core/Error_Kinds.h"
#include "core/Pellix11.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// ---------------------------------------------------------------------------------------------
// Questions
// ---------------------------------------------------------------------------------------------

// Asks the user a yes/no question and returns true for Yes. yesIsDefault names the answer the
// dialog preselects.
using TQuestionHook = std::function<bool(const QString &text, bool yesIsDefault)>;

// The question TxBiStrings asks before replacing an item (policy Ask): the window layer installs
// its "select yes" dialog here. An empty hook removes it.
void SetBiStringsQuestionHook(TQuestionHook hook);

// Asks through the hook when one is installed and this is the GUI thread. Otherwise the
// question is not shown: it is written to the trace log and the default answer (Yes only when
// yesIsDefault) is returned, so a server session never waits for a screen.
bool AskTableQuestion(const TQuestionHook &hook, const QString &text, bool yesIsDefault);

// ---------------------------------------------------------------------------------------------
// Stored items
// ---------------------------------------------------------------------------------------------

// One numbered pair of texts.
struct TxBilingualItem
{
    qint32 ID = 0;
    QString Arabic;
    QString English;

    friend bool operator==(const TxBilingualItem &, const TxBilingualItem &) = default;
};

// A stored value that does not have the expected form: "Invalid property value" for a wrong
// marker, "Stream read error" when the value ends early or has bytes after its list.
class EReadError : public ELocalError
{
public:
    using ELocalError::ELocalError;
};

// The stored value of a table's "Items": 0x01, the count, then per item its number, Arabic and
// English text, then 0x00. Integers are 0x02 + int8, 0x03 + int16 or 0x04 + int32 (little
// endian, the shortest that fits). A text is 0x06 + 1-byte length (ASCII up to 255 bytes),
// 0x0C + 4-byte length (longer ASCII), 0x14 + 4-byte length of UTF-8 bytes (when its UTF-8 form
// is shorter than twice its UTF-16 length) or 0x12 + 4-byte count of UTF-16 code units
// (mostly non-Latin texts, and the empty text).
QByteArray WriteBilingualItems(const QList<TxBilingualItem> &items);

// Reads such a value; every integer and text form is accepted wherever one stands. A value that
// does not start with the list marker, or whose list does not end where its count says, raises
// EReadError. The items come back in stored order, repeats included.
QList<TxBilingualItem> ReadBilingualItems(const QByteArray &value);

// ---------------------------------------------------------------------------------------------
// TxBiStrings
// ---------------------------------------------------------------------------------------------

// What Add does when the identifier is already in the table.
enum class TxAddPolicy {
    Replace = 0, // replace both texts
    Keep = 1, // keep the existing item unchanged
    Refuse = 2, // show "Item ID already exists." and abort
    Ask = 3, // ask whether to replace (default No)
    NewID = 4, // add the item under the identifier one above the largest in use
};

// A form's table of numbered Arabic/English texts, kept in ascending order of identifier;
// identifiers are unique.
class TxBiStrings
{
public:
    // Appends a new identifier; for one already in the table the policy decides. The table is
    // sorted by identifier afterwards.
    void Add(qint32 id, const QString &arabic, const QString &english, TxAddPolicy policy);

    // The Arabic text when the application reads right-to-left, else the English one. A missing
    // identifier shows "The item (<id>) does not exist." and aborts.
    QString GetText(qint32 id) const;

    // A copy of the item at index 0 ... Count() - 1; any other index shows an error and aborts.
    TxBilingualItem GetBilingualItem(int index) const;

    int Count() const { return int(m_items.size()); }
    int IndexOfID(qint32 id) const;
    void Clear() { m_items.clear(); }

    // Replaces the contents with the source's items. A missing source shows
    // "TxBiStrings.Assign: Incompatible source." and aborts.
    void Assign(const TxBiStrings *source);

    // The stored "Items" value, and reading it back: the table is cleared and the items are
    // added keeping the first of two equal identifiers.
    QByteArray WriteItems() const;
    void ReadItems(const QByteArray &value);

private:
    void sortByID();

    QList<TxBilingualItem> m_items;
};

// ---------------------------------------------------------------------------------------------
// Tx11Strings
// ---------------------------------------------------------------------------------------------

// A component holding one list of texts (SQL scripts, texts of a screen). Assigning Strings
// copies the given list.
class Tx11Strings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList Strings READ Strings WRITE SetStrings)

public:
    explicit Tx11Strings(QObject *owner = nullptr);

    const QStringList &Strings() const { return m_strings; }
    QStringList &Strings() { return m_strings; }
    void SetStrings(const QStringList &strings) { m_strings = strings; }

private:
    QStringList m_strings;
};

// ---------------------------------------------------------------------------------------------
// Multi-pattern replacement
// ---------------------------------------------------------------------------------------------

// Replaces every patterns[i] by values[i] in turn (StrReplace with the flags, each step on the
// result of the one before). When the two lists differ in length the error "Replace: number of
// patterns doesn't match number of data elements." is shown and the operation aborts before any
// replacement.
QString Replace(const QString &text, const QStringList &patterns, const QStringList &values, int flags);
