#pragma once

// Window-free components of the library's second unit: the numbered message holder (a store of
// Arabic/English pairs, also used for provider names with their SQL texts) and the register of
// control properties. Both are owned by a form or data module: the QObject parent is the owner
// and objectName is the component's name.

#include "core/Pellix11_BiStrings.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

// ---------------------------------------------------------------------------------------------
// Tx60MsgHolder
// ---------------------------------------------------------------------------------------------

// One numbered pair of texts of a holder.
struct MsgHolderItemRec
{
    qint32 ItemNo = 0;
    QString StrA;
    QString StrE;

    friend bool operator==(const MsgHolderItemRec &, const MsgHolderItemRec &) = default;
};

// The question the holder asks before replacing an item whose number is taken: the window layer
// installs its yes/no box here. Without one, or off the GUI thread, the default No is taken and
// the question is logged (see AskTableQuestion).
void SetMsgHolderQuestionHook(TQuestionHook hook);

class Tx60MsgHolder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString About READ About WRITE SetAbout STORED false)
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(bool Encrypt READ Encrypt WRITE SetEncrypt)

public:
    explicit Tx60MsgHolder(QObject *owner = nullptr);

    // Always "v7.XE.2013-10-21"; writing it changes nothing.
    QString About() const;
    void SetAbout(const QString &) {}

    int Count() const { return int(m_items.size()); }

    // When on, the stored texts of the items are Base64 (of their UTF-8 bytes).
    bool Encrypt() const { return m_encrypt; }
    void SetEncrypt(bool on) { m_encrypt = on; }

    // Appends a new number at the end. For a number already held the user is asked whether to
    // replace its texts (default No); No keeps the item as it is.
    void Add(qint32 itemNo, const QString &strA, const QString &strE);

    // The first (Arabic) or second (English) text of the item with that number. A missing number
    // shows "<owner>.<holder>.GetStrA" CR LF "Item ID (<n>) not found." and aborts.
    QString GetStrA(qint32 itemNo) const;
    QString GetStrE(qint32 itemNo) const;

    // The text of the item by the owner's reading order: the owner's layoutDirection when it has
    // one (a widget), else the application's. A missing number shows "<holder>.GetItem" CR LF
    // "Item ID (<n>) not found." and aborts.
    QString GetItem(qint32 itemNo) const;

    // A copy of the item at index 0 ... Count() - 1; any other index shows an error and aborts.
    MsgHolderItemRec GetItemRec(int index) const;

    int IndexOfID(qint32 itemNo) const;
    void Clear() { m_items.clear(); }

    // Replaces the items with the source's, in the source's order. No source: nothing changes.
    void Assign(const Tx60MsgHolder *source);

    // The stored "Items" value (texts in Base64 when Encrypt is on), and reading it back: the
    // holder is cleared, the items are added keeping the first of two equal numbers without
    // asking, then sorted by number.
    QByteArray WriteItems() const;
    void ReadItems(const QByteArray &value);

private:
    int indexOrAbort(qint32 itemNo, const QString &operation) const;
    QString qualifiedName() const;
    bool ownerReadsRightToLeft() const;

    QList<MsgHolderItemRec> m_items;
    bool m_encrypt = false;
};

// ---------------------------------------------------------------------------------------------
// Tx60DataStore
// ---------------------------------------------------------------------------------------------

// The kinds of property a data store accepts.
enum class TxPropertyKind { Integer, Int64, Char, WideChar, Enumeration, Float, Text };

struct TxDataStoreEntry
{
    QPointer<QObject> Control;
    QString PropertyName;
    TxPropertyKind Kind = TxPropertyKind::Integer;
};

// A register of control properties kept under a section name.
class Tx60DataStore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString SectionName READ SectionName WRITE SetSectionName)

public:
    // The section name starts as the owner's name.
    explicit Tx60DataStore(QObject *owner = nullptr);

    const QString &SectionName() const { return m_sectionName; }
    // An empty or blank name sets the owner's name instead.
    void SetSectionName(const QString &name);

    // Registers the control's property when its type is a simple kind: an integer (also 64-bit),
    // a character, an enumeration (Booleans included), a floating-point number or a text. Any
    // other type, or a property the control does not have, shows
    // "<store>.AddControl ()" CR LF "<control>.<property>: not of accepted data type." and aborts.
    void AddControl(QObject *control, const QString &propertyName);

    const QList<TxDataStoreEntry> &Entries() const { return m_entries; }

private:
    // A registered control is going away: every entry of a control with its name (ignoring
    // case) is dropped, and so is any entry whose control no longer exists.
    void controlDestroyed(QObject *control);
    QString ownerName() const;

    QString m_sectionName;
    QList<TxDataStoreEntry> m_entries;
};
