/*
 * Exercises a holder of numbered Arabic and English texts and a store of control properties
 * through their public calls. Two fixtures build each object under a named owner and install
 * process-wide hooks, so error texts, and for the holder its yes/no questions too, land in lists
 * the tests compare instead of on screen. Holder items go in through Add, ReadItems or Assign and
 * are read back singly or as bytes from WriteItems. The hooks capture the fixture, so TearDown
 * must clear them before it is destroyed. The closing moc include is needed because QObject
 * classes are declared in this source file.
 */
#include "core/Pellix60_Classes.h"

#include "core/Pellix60.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace {

// An owner that answers for its reading order the way a widget does.
class DirectedOwner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(Qt::LayoutDirection layoutDirection READ layoutDirection)

public:
    explicit DirectedOwner(Qt::LayoutDirection direction) : m_direction(direction) {}
    Qt::LayoutDirection layoutDirection() const { return m_direction; }

private:
    Qt::LayoutDirection m_direction;
};

// A control with one property of each kind a data store is offered.
class SampleControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Number MEMBER m_number)
    Q_PROPERTY(qlonglong Big MEMBER m_big)
    Q_PROPERTY(bool Checked MEMBER m_checked)
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(double Ratio MEMBER m_ratio)
    Q_PROPERTY(QChar Letter MEMBER m_letter)
    Q_PROPERTY(Qt::LayoutDirection Direction MEMBER m_direction)
    Q_PROPERTY(Qt::Alignment Align MEMBER m_align)
    Q_PROPERTY(QStringList Lines MEMBER m_lines)
    Q_PROPERTY(QObject *Partner MEMBER m_partner)

public:
    // The name matters to the store: its refusal text starts with it, and entries are dropped by
    // it when a control is destroyed.
    explicit SampleControl(const QString &name, QObject *parent = nullptr) : QObject(parent) { setObjectName(name); }

private:
    int m_number = 0;
    qlonglong m_big = 0;
    bool m_checked = false;
    QString m_caption;
    double m_ratio = 0;
    QChar m_letter;
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    Qt::Alignment m_align;
    QStringList m_lines;
    QObject *m_partner = nullptr;
};

// Lists the item numbers by position, so a test can compare order and content in one step. Staying
// below Count() keeps GetItemRec from aborting, and an empty holder gives an empty list.
QList<qint32> numbersOf(const Tx60MsgHolder &holder)
{
    QList<qint32> numbers;
    for (int i = 0; i < holder.Count(); ++i)
        numbers.append(holder.GetItemRec(i).ItemNo);
    return numbers;
}

// A holder named Holder1 on an owner named Form1; error texts and questions are recorded.
class MsgHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        owner.setObjectName(QStringLiteral("Form1"));
        holder.setObjectName(QStringLiteral("Holder1"));
        SetErrorDisplayHook([this](const QString &text) { errors.append(text); });
        SetMsgHolderQuestionHook([this](const QString &text, bool yesIsDefault) {
            questions.append(text);
            defaults.append(yesIsDefault);
            // Read when the question is asked, not when the hook is set, so a test can change the
            // answer between two calls of Add.
            return answer;
        });
    }

    void TearDown() override
    {
        SetErrorDisplayHook({});
        SetMsgHolderQuestionHook({});
    }

    QObject owner;
    // Must stay below owner: members are built in this order and destroyed in reverse, so owner
    // exists when its address is passed and outlives the holder.
    Tx60MsgHolder holder{&owner};
    QStringList errors;
    QStringList questions;
    QList<bool> defaults;
    bool answer = false;
};

TEST_F(MsgHolderTest, AddAppendsInCallOrder)
{
    holder.Add(3, QStringLiteral("ج"), QStringLiteral("three"));
    holder.Add(1, QStringLiteral("أ"), QStringLiteral("one"));
    holder.Add(2, QStringLiteral("ب"), QStringLiteral("two"));
    EXPECT_EQ(numbersOf(holder), (QList<qint32>{3, 1, 2}));
    EXPECT_EQ(holder.Count(), 3);
    // Position and number differ: after adding 3, 1, 2 the number 1 stands at index 1, where a
    // sorted holder would give 0. A missing number gives -1 here, without a message or an abort.
    EXPECT_EQ(holder.IndexOfID(1), 1);
    EXPECT_EQ(holder.IndexOfID(4), -1);
    EXPECT_EQ(holder.GetStrA(1), QStringLiteral("أ"));
    EXPECT_EQ(holder.GetStrE(2), QStringLiteral("two"));
}

TEST_F(MsgHolderTest, ATakenNumberIsReplacedOnlyOnYes)
{
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "yes" : "no");
        // Without this the second pass would still hold number 7, and its first Add would already
        // ask.
        holder.Clear();
        questions.clear();
        answer = yes;
        holder.Add(7, QStringLiteral("قديم"), QStringLiteral("old"));
        holder.Add(7, QStringLiteral("جديد"), QStringLiteral("new"));
        EXPECT_EQ(holder.Count(), 1);
        EXPECT_EQ(holder.GetStrE(7), yes ? QStringLiteral("new") : QStringLiteral("old"));
        EXPECT_EQ(questions, QStringList{QStringLiteral("Item number 7 already exists. Do you want to replace ?")});
    }
    // Not cleared between the passes, so it holds one entry for each: both questions offered No as
    // the default.
    EXPECT_EQ(defaults, (QList<bool>{false, false}));
}

TEST_F(MsgHolderTest, MissingNumberOrIndexShowsItsMessageAndAborts)
{
    holder.Add(1, QStringLiteral("أ"), QStringLiteral("a"));
    EXPECT_THROW(holder.GetStrA(9), EAbort);
    EXPECT_THROW(holder.GetStrE(9), EAbort);
    EXPECT_THROW(holder.GetItem(9), EAbort);
    // With one item the only valid index is 0, so 1 is the nearest index past the end and -1 the
    // nearest before it.
    EXPECT_THROW(holder.GetItemRec(1), EAbort);
    EXPECT_THROW(holder.GetItemRec(-1), EAbort);
    // The list also fixes the prefixes: GetStrA and GetStrE put the owner's name before the
    // holder's, while GetItem and GetItemRec give the holder's name alone.
    EXPECT_EQ(errors,
              (QStringList{
                  QStringLiteral("Form1.Holder1.GetStrA\r\nItem ID (9) not found."),
                  QStringLiteral("Form1.Holder1.GetStrE\r\nItem ID (9) not found."),
                  QStringLiteral("Holder1.GetItem\r\nItem ID (9) not found."),
                  QStringLiteral("Holder1.GetItemRec\r\nIndex (1) out of range."),
                  QStringLiteral("Holder1.GetItemRec\r\nIndex (-1) out of range."),
              }));
}

TEST_F(MsgHolderTest, GetItemFollowsTheOwnersReadingOrder)
{
    struct Case
    {
        const char *name;
        std::unique_ptr<QObject> owner;
        // Decides only when the owner has no layoutDirection property or there is no owner, as in
        // the last three cases. The first two set it against the owner's direction to show that
        // the owner wins.
        bool applicationRightToLeft;
        QString expected;
    };
    const QString arabic = QStringLiteral("عربي");
    const QString english = QStringLiteral("English");
    Case cases[] = {
        {"right-to-left owner, left-to-right application", std::make_unique<DirectedOwner>(Qt::RightToLeft), false,
         arabic},
        {"left-to-right owner, right-to-left application", std::make_unique<DirectedOwner>(Qt::LeftToRight), true,
         english},
        {"owner without a direction", std::make_unique<QObject>(), true, arabic},
        {"no owner", nullptr, true, arabic},
        {"no owner, left-to-right", nullptr, false, english},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        vhtest::ReadingOrderScope order(c.applicationRightToLeft);
        // Lives for one pass, while the owner belongs to the case array, so the owner outlives it.
        Tx60MsgHolder local(c.owner.get());
        local.Add(4, arabic, english);
        EXPECT_EQ(local.GetItem(4), c.expected);
    }
}

TEST_F(MsgHolderTest, StoredItemsAreSortedAndARepeatedNumberKeepsTheFirstWithoutAsking)
{
    // Yes would let a later duplicate win if ReadItems asked as Add does. "one, first" surviving
    // therefore shows that the question was skipped, not answered with No.
    answer = true;
    const QList<TxBilingualItem> stored{
        {3, QStringLiteral("ج"), QStringLiteral("three")},
        {1, QStringLiteral("أ"), QStringLiteral("one, first")},
        {2, QStringLiteral("ب"), QStringLiteral("two")},
        {1, QStringLiteral("و"), QStringLiteral("one, second")},
    };
    // Number 8 is missing from the result below, since ReadItems replaces what the holder had and
    // does not merge.
    holder.Add(8, QString(), QStringLiteral("replaced by the stored items"));
    holder.ReadItems(WriteBilingualItems(stored));
    EXPECT_EQ(numbersOf(holder), (QList<qint32>{1, 2, 3}));
    EXPECT_EQ(holder.GetStrE(1), QStringLiteral("one, first"));
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(MsgHolderTest, ItemsAreStoredInHolderOrderAndReadBack)
{
    holder.Add(2, QStringLiteral("اسم المزود"), QStringLiteral("SELECT * FROM Units"));
    // Pairs an empty Arabic text with an English one of 300 characters, more than a single length
    // byte (at most 255) could count.
    holder.Add(1, QString(), QString(300, QLatin1Char('x')));
    const QByteArray value = holder.WriteItems();
    EXPECT_EQ(ReadBilingualItems(value),
              (QList<TxBilingualItem>{{2, QStringLiteral("اسم المزود"), QStringLiteral("SELECT * FROM Units")},
                                      {1, QString(), QString(300, QLatin1Char('x'))}}));

    Tx60MsgHolder copy;
    copy.ReadItems(value);
    // Written as 2, 1 but read as 1, 2: WriteItems keeps the holder's order, and the sorting
    // happens in ReadItems.
    EXPECT_EQ(numbersOf(copy), (QList<qint32>{1, 2}));
    EXPECT_EQ(copy.GetStrA(2), QStringLiteral("اسم المزود"));
}

TEST_F(MsgHolderTest, EncryptStoresBothTextsInBase64)
{
    holder.SetEncrypt(true);
    holder.Add(5, QStringLiteral("نص"), QStringLiteral("text"));
    const QList<TxBilingualItem> stored = ReadBilingualItems(holder.WriteItems());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.at(0).Arabic, Base64Encode(QStringLiteral("نص")));
    // A literal beside the computed value above, so the stored form is pinned without relying on
    // Base64Encode: the four bytes of "text" give eight characters, the last two of them padding.
    EXPECT_EQ(stored.at(0).English, QStringLiteral("dGV4dA=="));

    Tx60MsgHolder reader;
    // Has to come before ReadItems, which decodes the texts only under this setting; without it
    // they are taken as they stand.
    reader.SetEncrypt(true);
    reader.ReadItems(holder.WriteItems());
    EXPECT_EQ(reader.GetItemRec(0), (MsgHolderItemRec{5, QStringLiteral("نص"), QStringLiteral("text")}));
}

TEST_F(MsgHolderTest, DamagedStoredItemsLeaveTheHolderAsItWas)
{
    holder.Add(1, QStringLiteral("أ"), QStringLiteral("a"));
    EXPECT_THROW(holder.ReadItems(QByteArray::fromHex("01 0201 0202 0600")), EReadError);

    holder.SetEncrypt(true); // "abc" is no Base64 text
    // The bytes parse this time and the failure comes later, in decoding: three characters are not
    // a multiple of four. Item 1 must survive both failures, so the holder may change its items
    // only after everything has been read and decoded.
    EXPECT_THROW(holder.ReadItems(WriteBilingualItems({{2, QStringLiteral("abc"), QString()}})), Exception);
    EXPECT_EQ(numbersOf(holder), QList<qint32>{1});
}

TEST_F(MsgHolderTest, AssignCopiesInSourceOrder)
{
    Tx60MsgHolder source;
    source.Add(3, QStringLiteral("ج"), QStringLiteral("c"));
    source.Add(1, QStringLiteral("أ"), QStringLiteral("a"));
    holder.Add(9, QString(), QStringLiteral("gone"));

    // Number 9 goes and the order 3, 1 stays, so Assign replaces like ReadItems but does not sort.
    holder.Assign(&source);
    EXPECT_EQ(numbersOf(holder), (QList<qint32>{3, 1}));
    // A null source is ignored: the two items stay, and nothing is thrown.
    holder.Assign(nullptr);
    EXPECT_EQ(holder.Count(), 2);
}

// Assigning a holder to itself used to clear it before copying, leaving it empty.
TEST_F(MsgHolderTest, AssigningAHolderToItselfKeepsItsItems)
{
    holder.Add(1, QStringLiteral("أ"), QStringLiteral("a"));
    holder.Assign(&holder);
    EXPECT_EQ(holder.Count(), 1);
}

TEST_F(MsgHolderTest, AboutIsFixed)
{
    holder.setProperty("About", QStringLiteral("other"));
    EXPECT_EQ(holder.property("About").toString(), QStringLiteral("v7.XE.2013-10-21"));
}

// ---------------------------------------------------------------------------------------------
// Tx60DataStore
// ---------------------------------------------------------------------------------------------

QObject *namedObject(QObject *object, const QString &name)
{
    // Returns its argument so that a name can be given inside a member's initializer.
    object->setObjectName(name);
    return object;
}

// A store named Store1 on a form named CustomerForm; error texts are recorded.
class DataStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store.setObjectName(QStringLiteral("Store1"));
        SetErrorDisplayHook([this](const QString &text) { errors.append(text); });
    }

    void TearDown() override { SetErrorDisplayHook({}); }

    QObject formObject;
    // Another name for formObject, whose initializer also names it. Standing between formObject
    // and store, it makes sure the form has its name before the store is built on it.
    QObject &form = *namedObject(&formObject, QStringLiteral("CustomerForm"));
    Tx60DataStore store{&form};
    QStringList errors;
};

TEST_F(DataStoreTest, SectionNameDefaultsToTheOwnersName)
{
    EXPECT_EQ(store.SectionName(), QStringLiteral("CustomerForm"));
    store.SetSectionName(QStringLiteral("Customers"));
    EXPECT_EQ(store.SectionName(), QStringLiteral("Customers"));
    // Blanks alone count as no name, so the owner's name comes back as it does for a store whose
    // section was not set.
    store.SetSectionName(QStringLiteral(" \t"));
    EXPECT_EQ(store.SectionName(), QStringLiteral("CustomerForm"));
}

TEST_F(DataStoreTest, AcceptsOnlySimplePropertyKinds)
{
    struct Case
    {
        const char *property;
        bool accepted;
        // Compared for accepted rows only; refused rows leave it at {}.
        TxPropertyKind kind;
    };
    // A bool is filed as an enumeration, just like a real enum such as Direction. Flags, a string
    // list, an object pointer and an unknown name are refused alike, with one message.
    const Case cases[] = {
        {"Number", true, TxPropertyKind::Integer},
        {"Big", true, TxPropertyKind::Int64},
        {"Checked", true, TxPropertyKind::Enumeration},
        {"Caption", true, TxPropertyKind::Text},
        {"Ratio", true, TxPropertyKind::Float},
        {"Letter", true, TxPropertyKind::WideChar},
        {"Direction", true, TxPropertyKind::Enumeration},
        {"Align", false, {}},
        {"Lines", false, {}},
        {"Partner", false, {}},
        {"NoSuchProperty", false, {}},
    };
    SampleControl box(QStringLiteral("chkActive"), &form);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.property);
        errors.clear();
        // Entries of accepted rows pile up in the one store, so each pass compares with the size
        // before it: one more on success, unchanged on refusal.
        const int before = int(store.Entries().size());
        const QString property = QString::fromLatin1(c.property);
        if (c.accepted) {
            store.AddControl(&box, property);
            // Stops the test on failure, because last() on an empty list is not allowed.
            ASSERT_EQ(store.Entries().size(), before + 1);
            EXPECT_EQ(store.Entries().last().Kind, c.kind);
            EXPECT_EQ(store.Entries().last().PropertyName, property);
        } else {
            EXPECT_THROW(store.AddControl(&box, property), EAbort);
            EXPECT_EQ(store.Entries().size(), before);
            EXPECT_EQ(errors,
                      QStringList{QStringLiteral("Store1.AddControl ()\r\nchkActive.") + property
                                  + QStringLiteral(": not of accepted data type.")});
        }
    }
}

TEST_F(DataStoreTest, ARemovedControlTakesEntriesOfItsNameWithIt)
{
    // On the heap because the test destroys it midway, while the store and the other controls live
    // on.
    auto *removed = new SampleControl(QStringLiteral("edtName"), &form);
    // Differs from edtName in letter case and is still alive at the check, yet its entry must go
    // too: entries are matched by name regardless of case, not by pointer.
    SampleControl sameName(QStringLiteral("EDTNAME"));
    SampleControl other(QStringLiteral("edtCity"), &form);
    store.AddControl(removed, QStringLiteral("Caption"));
    store.AddControl(removed, QStringLiteral("Number"));
    store.AddControl(&sameName, QStringLiteral("Caption"));
    store.AddControl(&other, QStringLiteral("Caption"));

    delete removed;
    // Four entries shrink to one: two of the deleted control and one of its namesake are gone.
    ASSERT_EQ(store.Entries().size(), 1);
    EXPECT_EQ(store.Entries().at(0).Control, &other);
}

} // namespace

#include "Pellix60ClassesTest.moc"
