/*
 * Holds numbered Arabic/English text pairs and a register of control properties. Items enter a
 * holder through Add, which asks before replacing, or through ReadItems, which swaps in a whole
 * decoded list; both keep item numbers unique, so a lookup by number can stop at the first match.
 * The question hook is shared by all holders and guarded by one mutex. The data store checks a
 * property's type through the meta-object when it is registered, and drops its entries when the
 * control is destroyed.
 */
#include "core/Pellix60_Classes.h"

#include "core/Pellix60.h"

#include <QMetaProperty>

#include <algorithm>
#include <mutex>
#include <optional>

// ---------------------------------------------------------------------------------------------
// Tx60MsgHolder
// ---------------------------------------------------------------------------------------------

namespace {

// The mutex and the hook are created on first use, so the hook can be set even during another
// unit's static initialisation.
std::mutex &hookMutex()
{
    static std::mutex mutex;
    return mutex;
}

TQuestionHook &holderHook()
{
    static TQuestionHook hook;
    return hook;
}

// Returns a copy, so the mutex is released before the question is asked; a hook that called
// SetMsgHolderQuestionHook while its box was open would otherwise lock the same mutex twice.
TQuestionHook currentHolderHook()
{
    const std::lock_guard lock(hookMutex());
    return holderHook();
}

} // namespace

void SetMsgHolderQuestionHook(TQuestionHook hook)
{
    const std::lock_guard lock(hookMutex());
    holderHook() = std::move(hook);
}

Tx60MsgHolder::Tx60MsgHolder(QObject *owner) : QObject(owner)
{}

QString Tx60MsgHolder::About() const
{
    return QStringLiteral("v7.XE.2013-10-21");
}

void Tx60MsgHolder::Add(qint32 itemNo, const QString &strA, const QString &strE)
{
    const int index = IndexOfID(itemNo);
    if (index < 0) {
        m_items.append({itemNo, strA, strE});
        return;
    }
    const QString question = QStringLiteral("Item number ") + QString::number(itemNo)
        + QStringLiteral(" already exists. Do you want to replace ?");
    if (!AskTableQuestion(currentHolderHook(), question, false))
        return;
    // Only the texts change; the item keeps its place in the list, so indexes of the other items
    // still fit.
    m_items[index].StrA = strA;
    m_items[index].StrE = strE;
}

QString Tx60MsgHolder::GetStrA(qint32 itemNo) const
{
    return m_items.at(indexOrAbort(itemNo, qualifiedName() + QStringLiteral(".GetStrA"))).StrA;
}

QString Tx60MsgHolder::GetStrE(qint32 itemNo) const
{
    return m_items.at(indexOrAbort(itemNo, qualifiedName() + QStringLiteral(".GetStrE"))).StrE;
}

QString Tx60MsgHolder::GetItem(qint32 itemNo) const
{
    const MsgHolderItemRec &item = m_items.at(indexOrAbort(itemNo, objectName() + QStringLiteral(".GetItem")));
    return ownerReadsRightToLeft() ? item.StrA : item.StrE;
}

MsgHolderItemRec Tx60MsgHolder::GetItemRec(int index) const
{
    // Takes a position, not an item number: with items 10 and 20 held, 1 gives item 20 and 10 is
    // out of range.
    if (index < 0 || index >= Count())
        ShowErrorAbort(objectName() + QStringLiteral(".GetItemRec\r\nIndex (") + QString::number(index)
                       + QStringLiteral(") out of range."));
    return m_items.at(index);
}

// Linear search in list order; Add relies on -1 to tell a new number from a taken one.
int Tx60MsgHolder::IndexOfID(qint32 itemNo) const
{
    for (int i = 0; i < Count(); ++i) {
        if (m_items.at(i).ItemNo == itemNo)
            return i;
    }
    return -1;
}

void Tx60MsgHolder::Assign(const Tx60MsgHolder *source)
{
    // Clearing first and then copying from ourselves would empty the holder.
    if (!source || source == this)
        return;
    Clear();
    // The list is empty by now and the source's numbers are unique, so Add appends each item
    // without asking. The Encrypt setting is not copied.
    for (const MsgHolderItemRec &item : source->m_items)
        Add(item.ItemNo, item.StrA, item.StrE);
}

QByteArray Tx60MsgHolder::WriteItems() const
{
    QList<TxBilingualItem> stored;
    stored.reserve(m_items.size());
    for (const MsgHolderItemRec &item : m_items) {
        // Only the stored copy is encoded. Items in memory stay plain, so switching Encrypt
        // affects the next write and not the texts held.
        if (m_encrypt)
            stored.append({item.ItemNo, Base64Encode(item.StrA), Base64Encode(item.StrE)});
        else
            stored.append({item.ItemNo, item.StrA, item.StrE});
    }
    return WriteBilingualItems(stored);
}

void Tx60MsgHolder::ReadItems(const QByteArray &value)
{
    // Everything is decoded before the holder changes, so a damaged value loses nothing. A number
    // stored twice keeps its first texts: the holder may be read on a session's worker thread,
    // where nobody can be asked.
    QList<MsgHolderItemRec> items;
    for (const TxBilingualItem &stored : ReadBilingualItems(value)) {
        const auto sameNo = [&](const MsgHolderItemRec &r) { return r.ItemNo == stored.ID; };
        if (std::any_of(items.cbegin(), items.cend(), sameNo))
            continue;
        // Encrypt must be set as it was when the value was written, as the form is not detected
        // here. Base64Decode raises on a text whose length is not a multiple of four, which leaves
        // m_items as it was.
        if (m_encrypt)
            items.append({stored.ID, Base64Decode(stored.Arabic), Base64Decode(stored.English)});
        else
            items.append({stored.ID, stored.Arabic, stored.English});
    }
    // Stored numbers 7, 3, 7 end up as 3 and 7, the 7 with its first texts.
    std::stable_sort(items.begin(), items.end(),
                     [](const MsgHolderItemRec &a, const MsgHolderItemRec &b) { return a.ItemNo < b.ItemNo; });
    m_items = items;
}

// Callers pass the result straight to at() without checking it, which holds because ShowErrorAbort
// does not return.
int Tx60MsgHolder::indexOrAbort(qint32 itemNo, const QString &operation) const
{
    const int index = IndexOfID(itemNo);
    if (index < 0)
        ShowErrorAbort(operation + QStringLiteral("\r\nItem ID (") + QString::number(itemNo)
                       + QStringLiteral(") not found."));
    return index;
}

QString Tx60MsgHolder::qualifiedName() const
{
    if (const QObject *owner = parent())
        return owner->objectName() + QLatin1Char('.') + objectName();
    return objectName();
}

bool Tx60MsgHolder::ownerReadsRightToLeft() const
{
    // Queried by name so that the core needs no widget module: a widget owner answers with its
    // layout direction, any other owner has no such property.
    if (const QObject *owner = parent()) {
        const QVariant direction = owner->property("layoutDirection");
        if (direction.isValid() && direction.canConvert<int>())
            return direction.toInt() == Qt::RightToLeft;
    }
    return IsRightToLeft();
}

// ---------------------------------------------------------------------------------------------
// Tx60DataStore
// ---------------------------------------------------------------------------------------------

namespace {

std::optional<TxPropertyKind> kindOf(const QMetaProperty &property)
{
    // Must come first: Qt counts a flag type as an enumeration type too, so after the next test
    // sets of flags would be accepted.
    if (property.isFlagType())
        return std::nullopt;
    // The second test catches enumerations that are known by their meta-type but not declared to
    // the meta-object system.
    if (property.isEnumType() || (property.metaType().flags() & QMetaType::IsEnumeration))
        return TxPropertyKind::Enumeration;
    switch (property.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return TxPropertyKind::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TxPropertyKind::Int64;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TxPropertyKind::Char;
    case QMetaType::QChar:
    case QMetaType::Char16:
        return TxPropertyKind::WideChar;
    case QMetaType::Bool:
        return TxPropertyKind::Enumeration; // a Boolean is an enumeration
    case QMetaType::Float:
    case QMetaType::Double:
        return TxPropertyKind::Float;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return TxPropertyKind::Text;
    default:
        return std::nullopt;
    }
}

} // namespace

// The QObject base is built first, so parent() already answers in ownerName(). The name is copied:
// renaming the owner later does not change the section until SetSectionName gets a blank name.
Tx60DataStore::Tx60DataStore(QObject *owner) : QObject(owner), m_sectionName(ownerName())
{}

void Tx60DataStore::SetSectionName(const QString &name)
{
    m_sectionName = IsBlank(name) ? ownerName() : name;
}

void Tx60DataStore::AddControl(QObject *control, const QString &propertyName)
{
    std::optional<TxPropertyKind> kind;
    if (control) {
        const QMetaObject *meta = control->metaObject();
        const int at = meta->indexOfProperty(propertyName.toUtf8().constData());
        if (at >= 0)
            kind = kindOf(meta->property(at));
    }
    // Covers a null control, an unknown property and a type kindOf rejects. Control and kind are
    // both dereferenced below, which relies on ShowErrorAbort not returning.
    if (!kind)
        ShowErrorAbort(objectName() + QStringLiteral(".AddControl ()\r\n")
                       + (control ? control->objectName() : QString()) + QLatin1Char('.') + propertyName
                       + QStringLiteral(": not of accepted data type."));
    m_entries.append({control, propertyName, *kind});
    // A control registered with several properties gets one connection, so controlDestroyed runs
    // once for it and removes all its entries. Registering the same property twice does give two
    // entries.
    connect(control, &QObject::destroyed, this, &Tx60DataStore::controlDestroyed, Qt::UniqueConnection);
}

void Tx60DataStore::controlDestroyed(QObject *control)
{
    // The control's QPointer is already cleared here, but its name can still be read.
    const QString name = control->objectName();
    // The dying control's own entries go by the null test. The name test also removes entries of a
    // living control with the same name, "Edit1" and "edit1" counting as one; an unnamed control
    // takes no others with it.
    m_entries.removeIf([&](const TxDataStoreEntry &entry) {
        if (!entry.Control)
            return true;
        return !name.isEmpty() && entry.Control->objectName().compare(name, Qt::CaseInsensitive) == 0;
    });
}

QString Tx60DataStore::ownerName() const
{
    const QObject *owner = parent();
    return owner ? owner->objectName() : QString();
}
