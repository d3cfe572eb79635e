/*
 * Checks the data-bound edits, check boxes, tree, text and action buttons against a real client
 * data set fed by a fake provider. Areas supplies the rows, SampleForm or a small hand-built form
 * binds controls to its data source, and the tests then act as a user does, with keys and clicks.
 * Typing puts the data set into edit, which enables the save buttons, and a save must first take
 * over the editor's text. Messages open modal, so a ModalAnswer has to be in place before the
 * click that raises one.
 */
#include "widgets/Pellix11_dbControls.h"

#include "core/Pellix11.h"
#include "support/FakeProvider.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/AlphaComponentMineDB.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_dbGrid.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix60_Ctrls.h"

#include "data/ClientDataSet.h"
#include "data/DateInt_Fields.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// ---------------------------------------------------------------------------------------------
// Fixture: the areas table, a self-referencing table with names in both languages
// ---------------------------------------------------------------------------------------------

TFieldDefs AreaFields()
{
    // Area_id is the one key field. Name_e is the one required field, which the tests of refused
    // posts rely on, and both names hold at most 30 characters, the limit quoted in the messages
    // about long texts.
    TFieldDefs defs;
    defs.Add(QStringLiteral("Area_id"), ftInteger).ProviderFlags |= pfInKey;
    defs.Add(QStringLiteral("Parent_id"), ftInteger);
    defs.Add(QStringLiteral("Name_a"), ftString, 30);
    defs.Add(QStringLiteral("Name_e"), ftString, 30, true);
    defs.Add(QStringLiteral("Active"), ftBoolean);
    defs.Add(QStringLiteral("Flag"), ftString, 3);
    return defs;
}

QVariantList AreaRow(int key, int parent, const char *arabic, const char *english, bool active = true)
{
    // The values stand in the order of AreaFields and must be changed together with it. Flag
    // starts as "N" in each row, so toggling its check box has a known result.
    return {key, parent, QString::fromUtf8(arabic), QString::fromUtf8(english), active, QStringLiteral("N")};
}

// Children listed before their parents, a row whose parent is missing and two rows that are each
// other's parent.
QList<QVariantList> ShuffledAreas()
{
    // Parent 0 marks a top row. Rows 3, 4 and 7 are tops; 5 hangs under 3, 2 under 4 and 1 under
    // 2. Row 9 names parent 8, which is absent, and rows 10 and 11 name each other, so these three
    // have no place in the tree.
    return {
        AreaRow(1, 2, "الملز", "Malaz"),    AreaRow(5, 3, "جدة", "Jeddah"),     AreaRow(3, 0, "الغربية", "West"),
        AreaRow(2, 4, "الرياض", "Riyadh"),  AreaRow(9, 8, "يتيم", "Orphan"),    AreaRow(4, 0, "الوسطى", "Centre"),
        AreaRow(10, 11, "دائرة", "Loop A"), AreaRow(11, 10, "دائرة", "Loop B"), AreaRow(7, 0, "الشمال", "North"),
    };
}

struct Areas
{
    // The order of the members matters: the source points to the data set and the data set to the
    // provider, and destruction runs in reverse, so each goes before the one it uses.
    FakeProvider Provider;
    TClientDataSet Data;
    TDataSource Source{&Data};

    // Connects the table but leaves the data set closed, so a test can bind its controls before or
    // after opening.
    explicit Areas(const QList<QVariantList> &rows = ShuffledAreas())
    {
        Provider.SetTable(QStringLiteral("Areas"), AreaFields(), rows);
        Data.SetProvider(&Provider);
        Data.SetProviderName(QStringLiteral("Areas"));
    }

    TField *Field(const char *name) const { return Data.FieldByName(QString::fromLatin1(name)); }
    // A failed ASSERT leaves just this function. The test is marked as failed, yet its caller goes
    // on with the cursor wherever it stands.
    void Go(int key) { ASSERT_TRUE(Data.Locate(QStringLiteral("Area_id"), key)); }
    void OpenAt(int key)
    {
        Data.Open();
        Go(key);
    }
};

// The message of the next error dialog and its title.
struct ShownError
{
    QString text;
    QString title;
    // Adds up over the life of the object, while text and title hold the latest message alone.
    int count = 0;
};

// The returned object answers messages as long as it lives, so the caller must keep it in a
// variable. It refers to shown, which therefore has to be declared first.
vhtest::ModalAnswer<TPellix11FormMsg> catchError(ShownError &shown)
{
    return vhtest::ModalAnswer<TPellix11FormMsg>([&shown](TPellix11FormMsg *msg) {
        // Text and title are read before the click, which closes the message.
        shown.text = msg->InfoLabel()->text();
        shown.title = msg->windowTitle();
        ++shown.count;
        msg->OkButton()->click();
    });
}

// ---------------------------------------------------------------------------------------------
// Check box values
// ---------------------------------------------------------------------------------------------

TEST(DbCheckBoxValues, ReadAndWriteBooleanAndTextFields)
{
    struct Case
    {
        const char *name;
        TFieldType type;
        QVariant value;
        const char *valueChecked;
        const char *valueUnchecked;
        bool checked;
    };
    // The value lists are split at semicolons and compared without regard to case: "yes" matches
    // the second entry of "Y;Yes". An empty text does not match the empty entry in "Y;" or
    // "Y;;Yes", while "y" still matches the entry before the last semicolon. A null Boolean and a
    // text in neither list both read as unchecked.
    const Case cases[] = {
        {"boolean true", ftBoolean, true, "True", "False", true},
        {"boolean false", ftBoolean, false, "True", "False", false},
        {"boolean null", ftBoolean, QVariant(), "True", "False", false},
        {"second entry, other case", ftString, QStringLiteral("yes"), "Y;Yes", "N;No", true},
        {"first entry", ftString, QStringLiteral("Y"), "Y;Yes", "N;No", true},
        {"unchecked entry", ftString, QStringLiteral("no"), "Y;Yes", "N;No", false},
        {"in neither list", ftString, QStringLiteral("maybe"), "Y;Yes", "N;No", false},
        {"empty text", ftString, QVariant(), "Y;Yes", "N;No", false},
        {"empty text, the list ending in ;", ftString, QVariant(), "Y;", "N", false},
        {"empty text, an empty entry inside", ftString, QStringLiteral(""), "Y;;Yes", "N", false},
        {"the entry before a last ;", ftString, QStringLiteral("y"), "Y;", "N", true},
        {"integer field by its text", ftInteger, 1, "1", "0", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TClientDataSet data;
        // Only a text field needs a size; 10 characters hold the longest value in the cases.
        data.FieldDefs().Add(QStringLiteral("F"), c.type, c.type == ftString ? 10 : 0);
        data.CreateDataSet();
        data.Append();
        data.FieldByName(QStringLiteral("F"))->SetAsVariant(c.value);
        const QString checkedList = QString::fromLatin1(c.valueChecked);
        const QString uncheckedList = QString::fromLatin1(c.valueUnchecked);
        EXPECT_EQ(DbCheckBoxChecked(data.FieldByName(QStringLiteral("F")), checkedList, uncheckedList), c.checked);
    }
    EXPECT_FALSE(DbCheckBoxChecked(nullptr, QStringLiteral("True"), QStringLiteral("False")));
    // For writing, the first entry of the fitting list is taken: "Y;Yes" gives "Y" and "N;No"
    // gives "N". With true as the first argument the result is a Boolean and the lists play no
    // part.
    EXPECT_EQ(DbCheckBoxValue(false, true, QStringLiteral("Y;Yes"), QStringLiteral("N;No")),
              QVariant(QStringLiteral("Y")));
    EXPECT_EQ(DbCheckBoxValue(false, false, QStringLiteral("Y;Yes"), QStringLiteral("N;No")),
              QVariant(QStringLiteral("N")));
    EXPECT_EQ(DbCheckBoxValue(true, true, QStringLiteral("Y;Yes"), QStringLiteral("N;No")), QVariant(true));
}

// ---------------------------------------------------------------------------------------------
// Tree building
// ---------------------------------------------------------------------------------------------

// The forest as text: "3(2(1) 5) 7", each node's key with its children in brackets.
QString ForestText(const QList<TxTreeRow> &rows, const TxTreePlan &plan)
{
    // Held in a std::function because the lambda calls itself. It walks the nodes once per parent
    // and keeps their order, so the order of siblings in the text is the order in the plan.
    std::function<QString(int)> below = [&](int parentNode) {
        QStringList parts;
        for (int node = 0; node < plan.Nodes.size(); ++node) {
            // ParentNode is an index into the plan's nodes, while Row is an index into the rows.
            // The two must not be mixed up, since the plan may order its nodes differently from
            // the rows.
            if (plan.Nodes[node].ParentNode != parentNode)
                continue;
            const QString children = below(node);
            parts << QString::number(rows[plan.Nodes[node].Row].Key)
                    + (children.isEmpty() ? QString() : QLatin1Char('(') + children + QLatin1Char(')'));
        }
        return parts.join(QLatin1Char(' '));
    };
    // Top nodes carry -1 as their parent. A node not connected to a top node is not reached from
    // here and would be absent from the text, which makes the comparison fail.
    return below(-1);
}

// The plan reports left-out rows by index. Turned into keys they can be read against the case: for
// rows 1, 9 and 12 the indexes 1 and 2 become 9 and 12.
QList<int> KeysOf(const QList<TxTreeRow> &rows, const QList<int> &indexes)
{
    QList<int> keys;
    for (int i : indexes)
        keys << rows[i].Key;
    return keys;
}

TxTreeRow R(int key, int parent)
{
    // The text is the key again, as the checks of the plan look at keys and not at texts.
    return {key, parent, QString::number(key)};
}

TEST(PlanTree, BuildsEveryRowWhoseParentIsPresentInAnyOrder)
{
    struct Case
    {
        const char *name;
        QList<TxTreeRow> rows; // key, parent
        QString forest;
        QList<int> missing;
        QList<int> cycle;
    };
    // Some results need a second look. Row 12 counts as missing a parent although row 9 is there,
    // because 9 itself is left out. A child hanging on a loop is reported with the loop. In the
    // last case key 1 occurs twice: the first is a top row, 2 hangs under it and the second 1
    // under 2. Children go to the first row of a key, so the branch ends there and gives
    // "1(2(1))".
    const Case cases[] = {
        {"nothing", {}, QString(), {}, {}},
        {"child listed before its parent", {R(5, 3), R(3, 0)}, QStringLiteral("3(5)"), {}, {}},
        // A single pass of exchanges leaves 2 behind its parent 3 here and drops 2 and 1.
        {"grandchild, child, parent", {R(1, 2), R(3, 0), R(2, 3)}, QStringLiteral("3(2(1))"), {}, {}},
        {"siblings keep the rows' order", {R(3, 0), R(9, 3), R(4, 3), R(1, 0)}, QStringLiteral("3(9 4) 1"), {}, {}},
        {"parent missing, with its child", {R(1, 0), R(9, 8), R(12, 9)}, QStringLiteral("1"), {9, 12}, {}},
        {"two rows that are each other's parent", {R(1, 0), R(10, 11), R(11, 10)}, QStringLiteral("1"), {}, {10, 11}},
        {"a row that is its own parent", {R(6, 6), R(2, 0)}, QStringLiteral("2"), {}, {6}},
        {"a child of a loop", {R(10, 11), R(11, 10), R(12, 10)}, QString(), {}, {10, 11, 12}},
        {"a repeated key gets the children once, under its first row",
         {R(3, 0), R(3, 0), R(8, 3)},
         QStringLiteral("3(8) 3"),
         {},
         {}},
        {"a loop through the top of a branch", {R(1, 0), R(2, 1), R(1, 2)}, QStringLiteral("1(2(1))"), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The plan holds indexes into this very list, so the same rows must be passed to the two
        // helpers below.
        const TxTreePlan plan = PlanTree(c.rows);
        EXPECT_EQ(ForestText(c.rows, plan), c.forest);
        EXPECT_EQ(KeysOf(c.rows, plan.MissingParent), c.missing);
        EXPECT_EQ(KeysOf(c.rows, plan.InCycle), c.cycle);
    }
}

// ---------------------------------------------------------------------------------------------
// A form with every control
// ---------------------------------------------------------------------------------------------

using ButtonMaker = std::function<QAbstractButton *(QWidget *, TDataSource *)>;

// Sets captions and action first and the data source last, so the button is complete when it meets
// the data set. The parent owns the button; the source is merely referred to.
template <class B, class Action>
B *makeDataButton(QWidget *parent, TDataSource *source, Action action, const char *english, const char *arabic)
{
    auto *button = new B(parent);
    button->SetCaption_e(QString::fromUtf8(english));
    button->SetCaption_a(QString::fromUtf8(arabic));
    button->SetDataAction(action);
    button->SetDataSource(source);
    return button;
}

QAbstractButton *makeTx60(QWidget *parent, TDataSource *source, Tx60DBBitBtn::TxActionType action, const char *english,
                          const char *arabic)
{
    auto *button = makeDataButton<Tx60DBBitBtn>(parent, source, action, english, arabic);
    // This family gets one more step than the others: Loaded is called once all its properties are
    // set.
    button->Loaded();
    return button;
}

template <class B>
ButtonMaker dataButton(TxActionType action, const char *english, const char *arabic)
{
    // Captures by value, so the maker can be kept in a table and called later. The captions are
    // captured as plain pointers and must outlive it, which string literals do.
    return [=](QWidget *p, TDataSource *s) { return makeDataButton<B>(p, s, action, english, arabic); };
}

ButtonMaker tx60Button(Tx60DBBitBtn::TxActionType action, const char *english, const char *arabic)
{
    return [=](QWidget *p, TDataSource *s) { return makeTx60(p, s, action, english, arabic); };
}

// Each kind of data-action button, made as a save button of its family.
struct SaveButtonKind
{
    const char *name;
    ButtonMaker make;
};

// Tests that loop over this table cover each button family with the same steps. The last entry
// needs its own maker because its class has a separate action type, with at_Save in place of
// atSave.
const SaveButtonKind kSaveButtons[] = {
    {"skinned speed button", dataButton<TsDBSpeedButtonMod>(atSave, "Save", "حفظ")},
    {"skinned button", dataButton<TsDBButtonMod>(atSave, "Save", "حفظ")},
    {"speed button", dataButton<Tx11dbSpeedButton>(atSave, "Save", "حفظ")},
    {"icon button", dataButton<Tx11dbIconButton>(atSave, "Save", "حفظ")},
    {"bit button", dataButton<Tx11dbBitBtn>(atSave, "Save", "حفظ")},
    {"6.0 bit button", tx60Button(Tx60DBBitBtn::at_Save, "Save", "حفظ")},
};

// A form with one of each bound control on a shared source, filled by the constructor. The
// controls are children of the form and go with it. The source may be closed at first, and may
// even be destroyed before the form, as the link tests do.
struct SampleForm : QWidget
{
    Tx11dbText *title = nullptr;
    Tx11dbEdit *name = nullptr;
    Tx11dbEditButton *arabicName = nullptr;
    Tx11dbCheckBox *active = nullptr;
    Tx11dbCheckBox *flag = nullptr;
    Tx11dbTreeView *tree = nullptr;
    QList<QAbstractButton *> buttons;

    explicit SampleForm(TDataSource *source)
    {
        auto *root = new QHBoxLayout(this);
        tree = new Tx11dbTreeView(this);
        tree->setObjectName(QStringLiteral("tree"));
        tree->SetNode_id(QStringLiteral("Area_id"));
        tree->SetParent_id(QStringLiteral("Parent_id"));
        tree->SetNodeText_a(QStringLiteral("Name_a"));
        tree->SetNodeText_e(QStringLiteral("Name_e"));
        // Puts the key in front of each node's text, as in "7: North", so the tests can tell nodes
        // apart in either language.
        tree->SetShowKey(true);
        tree->SetDataSource(source);
        tree->setMinimumSize(200, 260);
        root->addWidget(tree);

        auto *right = new QVBoxLayout;
        root->addLayout(right);
        auto *fields = new QFormLayout;
        right->addLayout(fields);
        title = new Tx11dbText(this);
        title->setObjectName(QStringLiteral("title"));
        title->SetDataField_a(QStringLiteral("Name_a"));
        title->SetDataField_e(QStringLiteral("Name_e"));
        title->SetDataSource(source);
        fields->addRow(label("المنطقة", "Area"), title);
        name = new Tx11dbEdit(this);
        name->setObjectName(QStringLiteral("name"));
        name->SetDataField(QStringLiteral("Name_e"));
        name->SetDataSource(source);
        fields->addRow(label("الاسم بالإنجليزية", "English name"), name);
        arabicName = new Tx11dbEditButton(this);
        arabicName->setObjectName(QStringLiteral("arabicName"));
        arabicName->SetFixedSize(2);
        arabicName->SetDataField(QStringLiteral("Name_a"));
        arabicName->SetDataSource(source);
        fields->addRow(label("الاسم بالعربية", "Arabic name"), arabicName);
        active = new Tx11dbCheckBox(this);
        active->setObjectName(QStringLiteral("active"));
        active->SetCaption_a(QStringLiteral("نشطة"));
        active->SetCaption_e(QStringLiteral("Active"));
        active->SetDataField(QStringLiteral("Active"));
        active->SetDataSource(source);
        fields->addRow(QString(), active);
        flag = new Tx11dbCheckBox(this);
        flag->setObjectName(QStringLiteral("flag"));
        flag->SetCaption_a(QStringLiteral("مميزة"));
        flag->SetCaption_e(QStringLiteral("Flagged"));
        // Reading accepts either entry of a list, but writing uses the first. A toggle from "N"
        // therefore stores "Y" and not "Yes".
        flag->SetValueChecked(QStringLiteral("Y;Yes"));
        flag->SetValueUnchecked(QStringLiteral("N;No"));
        flag->SetDataField(QStringLiteral("Flag"));
        flag->SetDataSource(source);
        fields->addRow(QString(), flag);

        auto *bar = new QHBoxLayout;
        right->addLayout(bar);
        right->addStretch();
        // Six button classes with six different actions, so a single form shows the whole range.
        // The order here is also the order in the bar.
        buttons << makeDataButton<TsDBSpeedButtonMod>(this, source, atAdd, "Add", "إضافة")
                << makeDataButton<TsDBButtonMod>(this, source, atEdit, "Edit", "تعديل")
                << makeDataButton<Tx11dbSpeedButton>(this, source, atSave, "Save", "حفظ")
                << makeDataButton<Tx11dbIconButton>(this, source, atCancel, "Cancel", "تراجع")
                << makeDataButton<Tx11dbBitBtn>(this, source, atDelete, "Delete", "حذف")
                << makeTx60(this, source, Tx60DBBitBtn::at_Next, "Next", "التالي");
        for (QAbstractButton *button : buttons)
            bar->addWidget(button);
    }

    QLabel *label(const char *arabic, const char *english)
    {
        auto *shown = new QLabel(QString::fromUtf8(english), this);
        // Plain labels know nothing of languages, so both texts are kept for SetLanguage to choose
        // from.
        m_labels.append({shown, QString::fromUtf8(arabic), QString::fromUtf8(english)});
        return shown;
    }

    void SetLanguage(TBiDiMode mode)
    {
        // Sets the order on the form, from where it passes to the bound controls; the plain labels
        // are then changed by hand. Arabic is chosen for bdRightToLeft alone, so a mixed order
        // would show the English labels.
        SetBiDiMode(this, mode);
        for (const auto &l : m_labels)
            l.label->setText(mode == bdRightToLeft ? l.arabic : l.english);
    }

private:
    struct Label
    {
        QLabel *label;
        QString arabic;
        QString english;
    };
    QList<Label> m_labels;
};

// The tree as text: each node's text with its children in brackets.
QString TreeText(const QTreeWidget &tree)
{
    // Starting at the invisible root treats top nodes like other children. A top node 3 with one
    // child and a top node 7 give "3: West (5: Jeddah), 7: North".
    std::function<QString(QTreeWidgetItem *)> below = [&](QTreeWidgetItem *parent) {
        QStringList parts;
        for (int i = 0; i < parent->childCount(); ++i) {
            QTreeWidgetItem *child = parent->child(i);
            const QString children = below(child);
            parts << child->text(0)
                    + (children.isEmpty() ? QString() : QStringLiteral(" (") + children + QLatin1Char(')'));
        }
        return parts.join(QStringLiteral(", "));
    };
    return below(tree.invisibleRootItem());
}

// Gives the widget the focus and waits until it has it.
bool giveFocus(QWidget *widget)
{
    widget->setFocus();
    // Focus is reported only inside the active window, so callers show and activate the form
    // first. The result is false when the wait gives up.
    return vhtest::WaitUntil([widget] { return widget->hasFocus(); });
}

// Types text a key at a time, Arabic letters too (which QTest::keyClicks cannot send).
void typeText(QWidget *widget, const QString &text)
{
    // The key code is unknown on purpose: the edit inserts the event's text, so any letter can be
    // sent this way.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// ---------------------------------------------------------------------------------------------
// Editing commits before a post
// ---------------------------------------------------------------------------------------------

// A save button used to post without the text still held by the focused editor when it did not
// take the focus away first (the icon button never does): every control must hand its change
// over by the time the record is posted, whichever button posts it.
TEST(DataAwareControls, EditingInEachControlCommitsBeforeAPost)
{
    struct Case
    {
        const char *name;
        std::function<QWidget *(SampleForm &)> control;
        std::function<void(QWidget *)> change;
        const char *field;
        QString expected; // the field's text
    };
    // The cases start from row 7: "North", "الشمال", active and flag "N". Typing adds at the end,
    // giving "NorthX" and "الشمالية". The space key turns the true Active into False, and the
    // flag's "N" into "Y".
    const Case cases[] = {
        {"edit", [](SampleForm &f) { return f.name; }, [](QWidget *w) { QTest::keyClicks(w, QStringLiteral("X")); },
         "Name_e", QStringLiteral("NorthX")},
        {"edit with a button", [](SampleForm &f) { return f.arabicName; },
         [](QWidget *w) { typeText(w, QStringLiteral("ية")); }, "Name_a", QStringLiteral("الشمالية")},
        {"check box on a Boolean field", [](SampleForm &f) { return f.active; },
         [](QWidget *w) { QTest::keyClick(w, Qt::Key_Space); }, "Active", QStringLiteral("False")},
        {"check box on a text field", [](SampleForm &f) { return f.flag; },
         [](QWidget *w) { QTest::keyClick(w, Qt::Key_Space); }, "Flag", QStringLiteral("Y")},
    };
    for (const Case &c : cases) {
        for (const SaveButtonKind &kind : kSaveButtons) {
            SCOPED_TRACE(std::string(c.name) + " saved by the " + kind.name);
            Areas areas;
            areas.OpenAt(7);
            SampleForm form(&areas.Source);
            // A save button of the family under test, in addition to the one the sample form
            // already has.
            QAbstractButton *save = kind.make(&form, &areas.Source);
            form.layout()->addWidget(save);
            ASSERT_TRUE(vhtest::ShowActive(form));
            QWidget *control = c.control(form);
            ASSERT_TRUE(giveFocus(control));
            // While browsing there is nothing to save. The first change must put the data set into
            // edit, and that in turn enables the button, before the text itself has reached the
            // field.
            EXPECT_FALSE(save->isEnabled());
            c.change(control);
            EXPECT_EQ(areas.Data.State(), dsEdit);
            ASSERT_TRUE(save->isEnabled());
            QTest::mouseClick(save, Qt::LeftButton);
            EXPECT_EQ(areas.Data.State(), dsBrowse);
            EXPECT_EQ(areas.Field(c.field)->AsString(), c.expected);
            // One row was posted once. A second post of the same text would not be noticed by the
            // field check above, but a lost one would leave the count at 0.
            EXPECT_EQ(areas.Data.ChangeCount(), 1);
            EXPECT_FALSE(save->isEnabled());
        }
    }
}

// Typing must not change what the data set cannot take: a read-only data set keeps its value on
// screen and stays browsing, and a number field takes only the characters of a number. An edit
// bound to no data source keeps what is typed, as a plain edit.
TEST(Tx11dbEdit, TypingGoesOnlyWhereTheFieldTakesIt)
{
    struct Case
    {
        const char *name;
        const char *field;
        bool readOnlyDataSet;
        const char *typed;
        QString shown;
        TDataSetState state;
        bool bound = true;
    };
    // Parent_id is 0 in row 7, so typing "a1b" leaves "01": the letters are dropped and the digit
    // is added. The edit without a source keeps all of "12.5", the dot included, and leaves the
    // data set browsing.
    const Case cases[] = {
        {"text field", "Name_e", false, "x", QStringLiteral("Northx"), dsEdit},
        {"no data source", "Name_e", false, "12.5", QStringLiteral("12.5"), dsBrowse, false},
        {"read-only data set", "Name_e", true, "x", QStringLiteral("North"), dsBrowse},
        {"integer field drops letters", "Parent_id", false, "a1b", QStringLiteral("01"), dsEdit},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Areas areas;
        areas.OpenAt(7);
        // Set after opening, so the row can be shown but no longer be put into edit.
        areas.Data.SetReadOnly(c.readOnlyDataSet);
        QWidget form;
        auto *edit = new Tx11dbEdit(&form);
        edit->SetDataField(QString::fromLatin1(c.field));
        if (c.bound)
            edit->SetDataSource(&areas.Source);
        ASSERT_TRUE(vhtest::ShowActive(form));
        ASSERT_TRUE(giveFocus(edit));
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(edit->text(), c.shown);
        EXPECT_EQ(areas.Data.State(), c.state);
    }
}

// A number the field refuses was shown twice by one click on Save: once when the click took the
// focus from the edit, once more when the post wrote the same text. Every kind of save button
// shows it once and leaves the record being edited.
TEST(Tx11dbEdit, ARefusedNumberIsShownOnceByOneSaveClick)
{
    for (const SaveButtonKind &kind : kSaveButtons) {
        SCOPED_TRACE(kind.name);
        Areas areas;
        areas.OpenAt(7);
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *parent = new Tx11dbEdit(&form);
        parent->SetDataField(QStringLiteral("Parent_id"));
        parent->SetDataSource(&areas.Source);
        layout->addWidget(parent);
        QAbstractButton *save = kind.make(&form, &areas.Source);
        layout->addWidget(save);
        layout->addWidget(new QLineEdit(&form)); // where Tab goes when the button takes no focus
        ASSERT_TRUE(vhtest::ShowActive(form));
        ASSERT_TRUE(giveFocus(parent));
        QTest::keyClick(parent, Qt::Key_End);
        // The field shows 0, so the edit now holds "0-", characters a number may contain but not a
        // number. Typing is accepted and the refusal comes when the text is written to the field.
        QTest::keyClicks(parent, QStringLiteral("-"));
        ASSERT_EQ(areas.Data.State(), dsEdit);
        ShownError shown;
        auto answer = catchError(shown);
        // The button families use different windows for an error: the 6.0 button a QMessageBox,
        // the others the library's message form. Both are answered and counted, and the sum is
        // checked.
        int boxes = 0;
        vhtest::ModalAnswer<QMessageBox> box([&](QMessageBox *b) {
            ++boxes;
            b->accept();
        });
        QTest::mouseClick(save, Qt::LeftButton);
        QCoreApplication::processEvents();
        // Read after the events have been processed, so that a second message raised late would be
        // counted as well.
        EXPECT_EQ(shown.count + boxes, 1);
        EXPECT_EQ(areas.Data.State(), dsEdit);
        // The number put right, the next click saves.
        QTest::keyClick(parent, Qt::Key_Backspace);
        // With the "-" gone the edit holds "0" again. The earlier refusal must not block this
        // click, so the count stays at 1 and the record is posted.
        QTest::mouseClick(save, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.count + boxes, 1);
        EXPECT_EQ(areas.Data.State(), dsBrowse);
        // Refused when Tab moved on, then put right: a click saves it.
        ASSERT_TRUE(vhtest::ShowActive(form));
        ASSERT_TRUE(giveFocus(parent));
        QTest::keyClick(parent, Qt::Key_End);
        QTest::keyClicks(parent, QStringLiteral("-"));
        // This time leaving the edit raises the refusal, before any button is involved, and brings
        // the total to 2.
        QTest::keyClick(parent, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.count + boxes, 2);
        QTest::keyClick(parent, Qt::Key_Backspace);
        QTest::mouseClick(save, Qt::LeftButton);
        QCoreApplication::processEvents();
        // The corrected text saves without a further message: a refusal remembered from the Tab
        // must be forgotten once the text changes.
        EXPECT_EQ(shown.count + boxes, 2);
        EXPECT_EQ(areas.Data.State(), dsBrowse);
    }
}

// One click on Save while an edit or a grid's cell holds a text too long for its field, in a
// window of an MDI area as the program's screens are, shows the refusal once and saves nothing:
// the form's taking of the focus goes to the MDI window, and the button once acted on the
// refused text all the same (the edit's message twice; the grid's row posted without the cell's
// text, refused for another reason, and the cell's message again).
TEST(Tx11dbEdit, ATextTooLongIsShownOnceByOneSaveClickInAnMdiWindow)
{
    // Ten characters more than the field holds.
    const QString typed = QString(40, QLatin1Char('e'));
    for (const bool inGrid : {false, true}) {
        SCOPED_TRACE(inGrid ? "a grid's cell" : "an edit");
        Areas areas;
        areas.OpenAt(7);
        QMdiArea area;
        area.resize(800, 600);
        auto *form = new QWidget;
        new Tx11Form(form);
        auto *layout = new QVBoxLayout(form);
        // The maker is created and called in one go; the second pair of brackets passes the parent
        // and the source.
        QAbstractButton *save = dataButton<TsDBSpeedButtonMod>(atSave, "Save", "حفظ")(form, &areas.Source);
        layout->addWidget(save);
        // The grid and the edit are both present in each pass and bound to the same field. Only
        // the one that is typed into differs, so the other must not add a message of its own.
        auto *grid = new Tx11dbGrid(form);
        grid->AddColumn(QStringLiteral("Name_e"), QStringLiteral("الاسم الأجنبي"), QStringLiteral("English name"));
        grid->SetDataSource(&areas.Source);
        layout->addWidget(grid);
        auto *label = new Tx11Label(form);
        label->SetCaption_a(QStringLiteral("الاسم الأجنبي"));
        label->SetCaption_e(QStringLiteral("English name"));
        auto *name = new Tx11dbEdit(form);
        name->SetDataField(QStringLiteral("Name_e"));
        name->SetDataSource(&areas.Source);
        // Ties the label to the edit. The message can then call the field "English name", as the
        // grid's column title does in the other pass.
        label->SetFocusControl(name);
        layout->addWidget(label);
        layout->addWidget(name);
        area.addSubWindow(form)->show();
        ASSERT_TRUE(vhtest::ShowActive(area));
        const QString before = areas.Field("Name_e")->AsString();
        if (inGrid) {
            ASSERT_TRUE(giveFocus(grid));
            QTest::keyClick(grid, Qt::Key_E); // the first key opens the cell's editor
        } else {
            ASSERT_TRUE(giveFocus(name));
            QTest::keyClick(name, Qt::Key_End);
            // Selects the whole text, so the next key replaces "North" and does not add to it.
            QTest::keyClick(name, Qt::Key_Home, Qt::ShiftModifier);
            QTest::keyClick(name, Qt::Key_E);
        }
        // In the grid this is the cell's editor, which the grid creates and may delete; in the
        // other pass it is the edit itself. The QPointer turns null if the editor is deleted,
        // which is checked after the click.
        QPointer<QLineEdit> editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        // The first "e" is already in the editor, so the other 39 are typed to make 40.
        QTest::keyClicks(editor, typed.mid(1));
        ASSERT_EQ(editor->text(), typed);
        // Sends errors from the hook to the message form, where catchError can count them.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ShownError shown;
        auto answer = catchError(shown);
        QTest::mouseClick(save, Qt::LeftButton);
        QCoreApplication::processEvents();
        // A check for exactly one: none would mean the text was dropped silently, two that the
        // button acted after the refusal.
        EXPECT_EQ(shown.count, 1) << shown.text.toStdString();
        EXPECT_EQ(shown.text,
                  QStringLiteral("Text of 40 characters is too long for field 'English name' (at most 30)"));
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->text(), typed) << "the typed text stays";
        EXPECT_EQ(areas.Data.State(), dsEdit) << "nothing saved";
        EXPECT_EQ(areas.Field("Name_e")->AsString(), before);
        // Given up (the cell's edit with Esc), and the window closed while the messages are
        // still answered.
        if (inGrid)
            QTest::keyClick(editor, Qt::Key_Escape);
        // Gives up the edit before the windows close, so that closing finds no refused text to
        // complain about and the count stays at 1.
        areas.Data.Cancel();
        area.closeAllSubWindows();
        EXPECT_EQ(shown.count, 1);
        // The hook is shared by the whole program and must not stay set for later tests.
        SetErrorDisplayHook(nullptr);
    }
}

// A partial date ("7") typed into the last edit of an MDI window and left with Tab (which goes
// round to the window) is refused; Save clicked then is refused again with the same message,
// also when the click comes before the window is active again (the message has just closed and
// the window system has not given the window back the keyboard yet): nothing is saved and the
// edit keeps the text. The Tab's refusal once stood for the window, and that click did nothing.
TEST(Tx11dbEdit, APartialDateIsRefusedAgainBySaveWhetherTheWindowIsActiveOrNot)
{
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active ? "active window" : "window not active");
        Areas areas;
        areas.OpenAt(7);
        // Makes the integer field show and take its value as a date, so a lone "7" is refused
        // although it would be a good integer.
        ShowDateIntField(areas.Field("Parent_id"));
        QMdiArea area;
        area.resize(800, 600);
        auto *form = new QWidget;
        new Tx11Form(form);
        auto *layout = new QVBoxLayout(form);
        QAbstractButton *save = dataButton<TsDBSpeedButtonMod>(atSave, "Save", "حفظ")(form, &areas.Source);
        layout->addWidget(save);
        auto *date = new Tx11dbEdit(form);
        date->SetDataField(QStringLiteral("Parent_id"));
        date->SetDataSource(&areas.Source);
        layout->addWidget(date);
        area.addSubWindow(form)->show();
        ASSERT_TRUE(vhtest::ShowActive(area));
        const int before = areas.Field("Parent_id")->AsInteger();
        ShownError shown;
        auto answer = catchError(shown);
        ASSERT_TRUE(giveFocus(date));
        QTest::keyClick(date, Qt::Key_End);
        // Selects what is shown, so that "7" becomes the whole text.
        QTest::keyClick(date, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(date, QStringLiteral("7"));
        QTest::keyClick(date, Qt::Key_Tab);
        QCoreApplication::processEvents();
        // The Tab alone must have raised the first message; the count of 2 further down then
        // belongs to the Save click.
        ASSERT_EQ(shown.count, 1);
        EXPECT_EQ(shown.text, QStringLiteral("Invalid date value."));
        // Serves to take activation away: it is made the active window and then hidden, and the
        // wait ends once the program has no active window. The click below then meets the form in
        // that state.
        QWidget other;
        if (!active) {
            ASSERT_TRUE(vhtest::ShowActive(other));
            other.hide();
            ASSERT_TRUE(vhtest::WaitUntil([] { return QApplication::activeWindow() == nullptr; }));
        }
        QTest::mouseClick(save, Qt::LeftButton);
        QCoreApplication::processEvents();
        // One more message than after the Tab. A count still at 1 would mean that the click did
        // nothing at all.
        EXPECT_EQ(shown.count, 2);
        EXPECT_EQ(shown.text, QStringLiteral("Invalid date value."));
        EXPECT_EQ(date->text(), QStringLiteral("7"));
        EXPECT_EQ(areas.Data.State(), dsEdit) << "nothing saved";
        // The field keeps its old number; the refused text lives in the edit alone.
        EXPECT_EQ(areas.Field("Parent_id")->AsInteger(), before);
        areas.Data.Cancel();
        area.closeAllSubWindows();
    }
}

// A name longer than its field, typed into an editor, is refused when the edit is left (Tab) and
// when Save is clicked: the message names the field by the label beside the edit, in the user's
// language, and the edit keeps the typed text for the clerk to shorten.
TEST(Tx11dbEdit, ATextTooLongIsNamedByItsLabelAndStaysTyped)
{
    struct Case
    {
        const char *name;
        bool rightToLeft;
        const char *message;
    };
    const Case cases[] = {
        {"English", false, "Text of 300 characters is too long for field 'English name' (at most 30)"},
        {"Arabic", true, "النص من 300 حرفاً أطول مما يتسع له الحقل 'الاسم الأجنبي' (30 حرفاً على الأكثر)"},
    };
    const QString typed = QString(300, QLatin1Char('e'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Held for one pass, so that both the choice of the label's caption and the wording of the
        // message follow the case's language.
        vhtest::AppLanguage language(c.rightToLeft);
        Areas areas;
        areas.OpenAt(7);
        QWidget form;
        auto *grid = new QGridLayout(&form);
        auto *label = new Tx11Label(&form);
        // The Arabic caption ends in " :", as labels beside edits do. The expected message has the
        // name without it, so the ending must be cut off.
        label->SetCaption_a(QStringLiteral("الاسم الأجنبي :"));
        label->SetCaption_e(QStringLiteral("English name"));
        auto *name = new Tx11dbEdit(&form);
        name->SetDataField(QStringLiteral("Name_e"));
        name->SetDataSource(&areas.Source);
        auto *next = new QLineEdit(&form); // where Tab goes
        QAbstractButton *save = dataButton<TsDBSpeedButtonMod>(atSave, "Save", "حفظ")(&form, &areas.Source);
        // The label is not tied to the edit here. It stands in the same grid row, one column
        // before it, and that position is what connects them.
        grid->addWidget(label, 0, 0);
        grid->addWidget(name, 0, 1);
        grid->addWidget(next, 1, 1);
        grid->addWidget(save, 2, 1);
        ASSERT_TRUE(vhtest::ShowActive(form));
        ASSERT_TRUE(giveFocus(name));
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClick(name, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClicks(name, typed);
        // Shown in the library's message box, as the program shows its errors.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ShownError shown;
        auto answer = catchError(shown);
        QTest::keyClick(name, Qt::Key_Tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.count, 1);
        EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
        EXPECT_EQ(name->text(), typed);
        // Tab had moved on to the next edit; the refusal must bring the focus back so that the
        // text can be shortened at once.
        EXPECT_EQ(QApplication::focusWidget(), name) << "back in the edit";

        QTest::mouseClick(save, Qt::LeftButton);
        QCoreApplication::processEvents();
        // The second message comes from the click, since the text is still too long. The record
        // stays in edit and the field keeps "North".
        EXPECT_EQ(shown.count, 2);
        EXPECT_EQ(shown.text, QString::fromUtf8(c.message));
        EXPECT_EQ(name->text(), typed) << "a refused save keeps it too";
        EXPECT_EQ(areas.Data.State(), dsEdit);
        EXPECT_EQ(areas.Field("Name_e")->AsString(), QStringLiteral("North"));
        SetErrorDisplayHook(nullptr);
    }
}

// The 6.0 button reports a failed action in the error box (not the library's message form) and
// leaves the record being edited.
TEST(Tx60DBBitBtnAction, AFailedSaveIsShownInTheErrorBox)
{
    Areas areas;
    areas.OpenAt(7);
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    QAbstractButton *save = makeTx60(&form, &areas.Source, Tx60DBBitBtn::at_Save, "Save", "حفظ");
    layout->addWidget(save);
    ASSERT_TRUE(vhtest::ShowActive(form));
    areas.Data.Edit();
    // Name_e is required, so a post with it empty is refused by the data set. The record was put
    // into edit by code, so no editor holds a text of its own.
    areas.Field("Name_e")->Clear();
    ShownError shown;
    auto answer = catchError(shown);
    QStringList boxes;
    // Two answerers are in place to see which window appears: the box must collect one text and
    // the message form must stay at 0.
    vhtest::ModalAnswer<QMessageBox> box([&](QMessageBox *b) {
        boxes << b->text();
        b->accept();
    });
    QTest::mouseClick(save, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Field 'Name_e' must have a value")});
    EXPECT_EQ(shown.count, 0);
    EXPECT_EQ(areas.Data.State(), dsEdit);
}

TEST(Tx11dbEditButton, ButtonSitsAtTheTrailingEdgeAndRaisesItsEventWhileEnabled)
{
    Areas areas;
    areas.Data.Open();
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    auto *edit = new Tx11dbEditButton(&form);
    edit->SetDataField(QStringLiteral("Name_e"));
    edit->SetDataSource(&areas.Source);
    auto *other = new QLineEdit(&form);
    layout->addWidget(edit);
    layout->addWidget(other);
    int clicks = 0;
    QObject *sender = nullptr;
    // The handler is given the edit as the sender and not the small button inside it, which is
    // checked below.
    edit->OnButtonClick = [&](QObject *s) {
        ++clicks;
        sender = s;
    };
    ASSERT_TRUE(vhtest::ShowActive(form));
    for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        const bool rtl = mode == bdRightToLeft;
        SCOPED_TRACE(rtl ? "right-to-left" : "left-to-right");
        SetBiDiMode(&form, mode);
        // QMargins takes left, top, right, bottom. The 20 pixels are kept free on the button's
        // side, right in the first pass and left in the second, so that text does not run below
        // it.
        EXPECT_EQ(edit->textMargins(), rtl ? QMargins(20, 0, 0, 0) : QMargins(0, 0, 20, 0));
        EXPECT_EQ(edit->Button()->x() < edit->width() / 2, rtl);
        // Moves the focus away first, so that the check after the click shows that clicking the
        // button brings it to the edit.
        ASSERT_TRUE(giveFocus(other));
        const int before = clicks;
        QTest::mouseClick(edit->Button(), Qt::LeftButton);
        EXPECT_EQ(clicks, before + 1);
        EXPECT_EQ(sender, edit);
        EXPECT_TRUE(edit->hasFocus());
    }
    edit->setEnabled(false);
    // Called directly, past the mouse handling, to show that the method itself checks the enabled
    // state. The count stays at 2, one click for each direction.
    edit->ButtonClick();
    EXPECT_EQ(clicks, 2);
}

// ---------------------------------------------------------------------------------------------
// Failed actions
// ---------------------------------------------------------------------------------------------

// A refused save or apply used to be caught and dropped, so the screen looked saved while the
// server had nothing. The message must be shown in the user's language and the change kept.
TEST(DataActionButtons, AFailedActionShowsTheMessageAndKeepsTheChange)
{
    const QString refusal = QStringLiteral("The area North is in use");
    struct Case
    {
        const char *name;
        ButtonMaker make;
        const char *typed; // into the English name
        bool postFirst;
        TDataSetState state;
        int changes;
        QString message;
        QString arabicMessage = {}; // when it differs
    };
    const auto saveAndApply = [](QWidget *p, TDataSource *s) {
        auto *b = makeDataButton<TsDBSpeedButtonMod>(p, s, atSave, "Save", "حفظ");
        // After the post the button also sends the change log to the provider, so one click can
        // fail at either of two steps.
        dynamic_cast<TxDataActionButton *>(b)->SetApplyUpdates(true);
        return b;
    };
    const ButtonMaker applyButton = dataButton<Tx11dbIconButton>(atApplyUpdates, "Apply", "اعتماد");
    const auto userSave = [](QWidget *p, TDataSource *s) {
        auto *b = makeDataButton<Tx11dbBitBtn>(p, s, atUserOnClick, "Save", "حفظ");
        auto *action = dynamic_cast<TxDataActionButton *>(b);
        // With an own click handler the button does not take its enabling from a save action, so
        // it is told to be enabled while editing.
        action->SetEnabledWhen(txEditing);
        action->SetApplyUpdates(true);
        // The handler posts by itself. The button then applies the updates, so the refusal comes
        // after the user's code has succeeded.
        action->OnClick = [s] { s->DataSet()->Post(); };
        return b;
    };
    // The state and the count tell where a case failed. When the apply is refused, the post has
    // already succeeded: the data set is browsing and one change waits in the log. When the post
    // is refused, the record is still in edit, the log is empty and the provider was not called.
    const Case cases[] = {
        {"save, then a refused apply", saveAndApply, "X", false, dsBrowse, 1, refusal},
        {"own click, then a refused apply", userSave, "X", false, dsBrowse, 1, refusal},
        {"a refused apply of the change log", applyButton, "X", true, dsBrowse, 1, refusal},
        {"a post refused for an empty required field", saveAndApply, "", false, dsEdit, 0,
         QStringLiteral("Field 'Name_e' must have a value"), QStringLiteral("الحقل 'Name_e' لا بد له من قيمة")},
    };
    for (const bool arabic : {false, true}) {
        vhtest::ReadingOrderScope order(arabic);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (arabic ? " in Arabic" : " in English"));
            Areas areas;
            // The provider turns down the row whose English name is "NorthX", which is what typing
            // "X" after "North" produces.
            areas.Provider.RefuseRow(QStringLiteral("Areas"), QStringLiteral("Name_e"), QStringLiteral("NorthX"),
                                     refusal);
            areas.OpenAt(7);
            SampleForm form(&areas.Source);
            form.SetLanguage(arabic ? bdRightToLeft : bdLeftToRight);
            QAbstractButton *button = c.make(&form, &areas.Source);
            form.layout()->addWidget(button);
            ASSERT_TRUE(vhtest::ShowActive(form));
            ASSERT_TRUE(giveFocus(form.name));
            if (*c.typed)
                QTest::keyClicks(form.name, QString::fromUtf8(c.typed));
            else {
                // Typing a letter puts the record into edit; selecting everything and deleting
                // then leaves the required name empty.
                QTest::keyClick(form.name, Qt::Key_A);
                QTest::keyClick(form.name, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(form.name, Qt::Key_Delete);
            }
            // The button that applies the change log needs a posted change to work on, so the
            // record is posted before the click.
            if (c.postFirst)
                areas.Data.Post();
            ShownError shown;
            auto answer = catchError(shown);
            ASSERT_TRUE(button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
            ASSERT_TRUE(vhtest::WaitUntil([&] { return shown.count > 0; }));
            EXPECT_EQ(shown.count, 1);
            // The provider's refusal is shown as it was given in both languages. Only the data
            // set's own message has an Arabic wording, so an empty arabicMessage means that the
            // same text is expected.
            EXPECT_EQ(shown.text, arabic && !c.arabicMessage.isEmpty() ? c.arabicMessage : c.message);
            EXPECT_EQ(shown.title, arabic ? QStringLiteral("خطأ") : QStringLiteral("Error"));
            EXPECT_EQ(areas.Data.State(), c.state);
            EXPECT_EQ(areas.Data.ChangeCount(), c.changes);
            // Equals the number of logged changes in each case: one call for a refused apply and
            // none when the post already failed.
            EXPECT_EQ(areas.Provider.ApplyCalls, c.changes);
            // The typed value stays in the record, either posted and waiting in the log or still
            // being edited, so the user can try again.
            EXPECT_EQ(areas.Field("Name_e")->AsString(), *c.typed ? QStringLiteral("NorthX") : QString());
        }
    }
}

// A save button with a modal result closed its dialog even when the save was refused, and the
// typed record was lost with it. A failed action keeps the dialog open.
TEST(DataActionButtons, AFailedSaveKeepsItsDialogOpen)
{
    struct Kind
    {
        const char *name;
        // Returns the shared base class, because the modal result is set through it.
        std::function<Tx11CustomBitBtn *(QWidget *, TDataSource *)> make;
    };
    const Kind kinds[] = {
        {"skinned button",
         [](QWidget *p, TDataSource *s) {
             return static_cast<Tx11CustomBitBtn *>(makeDataButton<TsDBButtonMod>(p, s, atSave, "OK", "موافق"));
         }},
        {"bit button",
         [](QWidget *p, TDataSource *s) {
             return static_cast<Tx11CustomBitBtn *>(makeDataButton<Tx11dbBitBtn>(p, s, atSave, "OK", "موافق"));
         }},
    };
    struct Case
    {
        const char *name;
        QString englishName;
        bool open;
        int errors;
    };
    const Case cases[] = {
        {"saved", QStringLiteral("Far North"), false, 0},
        {"refused for an empty required field", QString(), true, 1},
    };
    for (const Kind &kind : kinds) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
            Areas areas;
            areas.OpenAt(7);
            QDialog dialog;
            Tx11CustomBitBtn *ok = kind.make(&dialog, &areas.Source);
            // With this result a successful click closes the dialog as accepted.
            ok->SetModalResult(QDialog::Accepted);
            // Unlike exec, open returns at once, so the test can go on to click while the dialog
            // is shown.
            dialog.open();
            ASSERT_TRUE(vhtest::WaitUntil([&] { return dialog.isVisible(); }));
            areas.Data.Edit();
            // An empty text in the required field makes the post fail; "Far North" lets it
            // through.
            areas.Field("Name_e")->SetAsString(c.englishName);
            ShownError shown;
            auto answer = catchError(shown);
            QTest::mouseClick(ok, Qt::LeftButton);
            QCoreApplication::processEvents();
            // Read after the events have been processed, when a closing dialog is already hidden.
            // After a failure it stays open and the record stays in edit.
            EXPECT_EQ(dialog.isVisible(), c.open);
            EXPECT_EQ(shown.count, c.errors);
            EXPECT_EQ(areas.Data.State(), c.open ? dsEdit : dsBrowse);
        }
    }
}

// A bound check box toggles only when its data set can be put into edit.
TEST(Tx11dbCheckBox, TogglesOnlyWhenTheRecordCanBeEdited)
{
    struct Case
    {
        const char *name;
        bool readonlyBox;
        bool readOnlyDataSet;
        bool checked;
        TDataSetState state;
    };
    // Active is true in row 7. A click that is let through gives false and puts the record into
    // edit; otherwise both the mark and the state stay as they were. The box and the data set can
    // each forbid it.
    const Case cases[] = {
        {"editable", false, false, false, dsEdit},
        {"read-only box", true, false, true, dsBrowse},
        {"read-only data set", false, true, true, dsBrowse},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Areas areas;
        areas.OpenAt(7);
        areas.Data.SetReadOnly(c.readOnlyDataSet);
        QWidget form;
        auto *box = new Tx11dbCheckBox(&form);
        box->SetReadonly(c.readonlyBox);
        box->SetDataField(QStringLiteral("Active"));
        box->SetDataSource(&areas.Source);
        // Shows that the box has read the field, so an unchanged mark after the click is a kept
        // value and not a box that was empty from the start.
        ASSERT_TRUE(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_EQ(box->isChecked(), c.checked);
        EXPECT_EQ(areas.Data.State(), c.state);
    }
}

// The speed and bit buttons ignore a Cancel that fails; the icon button shows it.
TEST(DataActionButtons, AFailedCancelIsShownOnlyByTheIconButton)
{
    struct Case
    {
        const char *name;
        ButtonMaker make;
        int shownCount;
    };
    const Case cases[] = {
        {"skinned speed button", dataButton<TsDBSpeedButtonMod>(atCancel, "Cancel", "تراجع"), 0},
        {"speed button", dataButton<Tx11dbSpeedButton>(atCancel, "Cancel", "تراجع"), 0},
        {"bit button", dataButton<Tx11dbBitBtn>(atCancel, "Cancel", "تراجع"), 0},
        {"6.0 bit button", tx60Button(Tx60DBBitBtn::at_Cancel, "Cancel", "تراجع"), 0},
        {"icon button", dataButton<Tx11dbIconButton>(atCancel, "Cancel", "تراجع"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Areas areas;
        // An exception here stops the cancel before anything is undone, so the record is still in
        // edit for each button, whether or not the error is shown.
        areas.Data.BeforeCancel = [](TDataSet &) { throw Exception(QStringLiteral("Cannot cancel now")); };
        areas.Data.Open();
        QWidget form;
        QAbstractButton *button = c.make(&form, &areas.Source);
        ASSERT_TRUE(vhtest::ShowActive(form));
        areas.Data.Edit();
        ShownError shown;
        auto answer = catchError(shown);
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(shown.count, c.shownCount);
        EXPECT_EQ(areas.Data.State(), dsEdit);
        // Removed before the form and the data set go, so that a cancel during their clean-up does
        // not meet the throwing handler.
        areas.Data.BeforeCancel = nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Enabling follows the data set
// ---------------------------------------------------------------------------------------------

TEST(DataActionButtons, FollowTheDataSetFromOpenToClose)
{
    // A single row, so that one delete empties the table and the step for an open but empty data
    // set can be reached.
    Areas areas({AreaRow(1, 0, "أ", "A")});
    QWidget form;
    auto *save = makeDataButton<TsDBSpeedButtonMod>(&form, &areas.Source, atSave, "Save", "حفظ");
    auto *remove = makeDataButton<Tx11dbBitBtn>(&form, &areas.Source, atDelete, "Delete", "حذف");
    auto *always = makeDataButton<Tx11dbIconButton>(&form, &areas.Source, atApplyUpdates, "Apply", "اعتماد");
    auto *add60 = makeTx60(&form, &areas.Source, Tx60DBBitBtn::at_Add, "Add", "إضافة");
    auto *delete60 = makeTx60(&form, &areas.Source, Tx60DBBitBtn::at_Delete, "Delete", "حذف");
    struct Step
    {
        const char *name;
        std::function<void()> run;
        bool save, remove, always, add60, delete60;
    };
    // The steps build on one another and must stay in this order. The apply button is enabled
    // whenever the data set is open. After the last row is deleted the families differ: the bit
    // button's Delete goes off, while the 6.0 button's stays on.
    const Step steps[] = {
        {"closed", [] {}, false, false, false, false, false},
        {"opened with a row", [&] { areas.Data.Open(); }, false, true, true, true, true},
        {"editing", [&] { areas.Data.Edit(); }, true, false, true, false, false},
        {"posted", [&] { areas.Data.Post(); }, false, true, true, true, true},
        {"inserting", [&] { areas.Data.Append(); }, true, false, true, false, false},
        {"cancelled", [&] { areas.Data.Cancel(); }, false, true, true, true, true},
        {"last row deleted", [&] { areas.Data.Delete(); }, false, false, true, true, true},
        {"closed again", [&] { areas.Data.Close(); }, false, false, false, false, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.run();
        EXPECT_EQ(save->isEnabled(), step.save);
        EXPECT_EQ(remove->isEnabled(), step.remove);
        EXPECT_EQ(always->isEnabled(), step.always);
        EXPECT_EQ(add60->isEnabled(), step.add60);
        EXPECT_EQ(delete60->isEnabled(), step.delete60);
    }
}

// The 6.0 button used to take over its source's state event and never give it back: a button
// gone before its source left the source calling it. It now follows the source through a link
// of its own, and the form's handler stays in place.
TEST(DataLinks, EitherEndGoingAwayUnlinksThem)
{
    Areas areas;
    int formHandlerCalls = 0;
    // Stands for a handler set by the form's own code. Its count shows whether the linked controls
    // leave it in place.
    areas.Source.OnStateChange = [&](TDataSource &) { ++formHandlerCalls; };
    {
        // The controls in this block are destroyed while the source lives on. The edit and post
        // after it would reach them if a link had been left behind.
        QWidget form;
        SampleForm sample(&areas.Source);
        makeTx60(&form, &areas.Source, Tx60DBBitBtn::at_Save, "Save", "حفظ");
        areas.Data.Open();
    }
    areas.Data.Edit();
    areas.Data.Post();
    // One call each for the open, the edit and the post, the last two after the controls were
    // gone.
    EXPECT_EQ(formHandlerCalls, 3);

    // The source goes first: every control shows an inactive source and hears no more.
    auto source = std::make_unique<TDataSource>(&areas.Data);
    // The data set is still open, so the tree is filled while the form is being built: rows 3, 4
    // and 7 are its top nodes.
    SampleForm sample(source.get());
    sample.buttons << makeTx60(&sample, source.get(), Tx60DBBitBtn::at_Edit, "Edit", "تعديل");
    EXPECT_EQ(sample.tree->topLevelItemCount(), 3);
    EXPECT_FALSE(sample.buttons.last()->isEnabled()) << "the 6.0 button waits for the source's next state change";
    // Edit and Cancel change the state twice and leave the record as it was, which is enough for
    // the 6.0 button to hear of the open data set.
    areas.Data.Edit();
    areas.Data.Cancel();
    EXPECT_TRUE(sample.buttons.last()->isEnabled());
    // From here the controls must treat their source as closed: an empty tree, an empty text and
    // disabled buttons.
    source.reset();
    EXPECT_EQ(sample.tree->topLevelItemCount(), 0);
    EXPECT_EQ(sample.title->Caption(), QString());
    for (QAbstractButton *button : sample.buttons)
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    // The data set goes on working without that source. A control still tied to it would be called
    // here after its source was destroyed.
    areas.Data.Edit();
    areas.Data.Post();
    areas.Data.Close();
    EXPECT_EQ(sample.tree->topLevelItemCount(), 0);
}

// ---------------------------------------------------------------------------------------------
// The tree view
// ---------------------------------------------------------------------------------------------

TEST(Tx11dbTreeView, BuildsFromShuffledRowsInBothLanguagesAndLogsWhatItLeavesOut)
{
    struct Case
    {
        const char *name;
        TBiDiMode mode;
        QString tree;
    };
    const Case cases[] = {
        {"English", bdLeftToRight, QStringLiteral("3: West (5: Jeddah), 4: Centre (2: Riyadh (1: Malaz)), 7: North")},
        {"Arabic", bdRightToLeft, QStringLiteral("3: الغربية (5: جدة), 4: الوسطى (2: الرياض (1: الملز)), 7: الشمال")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Must exist before the open, because the rows left out are logged while the tree is being
        // built.
        vhtest::TraceLogScope log;
        Areas areas;
        SampleForm form(&areas.Source);
        // The log lines name the tree by this object name.
        form.tree->setObjectName(QStringLiteral("Areas"));
        // The language is set before opening: the tree takes its texts when it is built, and a
        // later switch does not rebuild it.
        form.SetLanguage(c.mode);
        areas.Data.Open();
        EXPECT_EQ(TreeText(*form.tree), c.tree);
        // Building the tree reads all the rows, so this checks that the cursor is back on the
        // first one afterwards.
        EXPECT_EQ(areas.Data.RecNo(), 1);
        const QString written = log.text();
        EXPECT_TRUE(written.contains(QStringLiteral("Tx11dbTreeView Areas: row 9 left out, its parent 8 is missing")))
            << written.toStdString();
        EXPECT_TRUE(written.contains(QStringLiteral("Tx11dbTreeView Areas: row 10 left out, its parents loop")));
        EXPECT_TRUE(written.contains(QStringLiteral("Tx11dbTreeView Areas: row 11 left out, its parents loop")));
    }
}

TEST(Tx11dbTreeView, KeepsInStepWithTheCursorAndRenamesOnEdit)
{
    Areas areas;
    SampleForm form(&areas.Source);
    int changes = 0;
    form.tree->OnChange = [&] { ++changes; };
    areas.Data.Open();

    // Selecting a node moves the data set.
    ASSERT_TRUE(form.tree->SelectNodeByData(2));
    // The tree moved the cursor, and OnChange was called once for the user's side of the move, not
    // again for the cursor following it.
    EXPECT_EQ(areas.Field("Area_id")->AsInteger(), 2);
    EXPECT_EQ(changes, 1);
    // Row 9 is in the data set but was left out of the tree, so there is no node to select.
    EXPECT_FALSE(form.tree->SelectNodeByData(9));

    // Moving the data set selects the node and tells OnChange; a change that leaves the same
    // node selected does not.
    areas.Go(5);
    ASSERT_TRUE(form.tree->currentItem());
    // The key is stored in the node's user data, so a node can be matched to its row without
    // reading its text.
    EXPECT_EQ(form.tree->currentItem()->data(0, Qt::UserRole).toInt(), 5);
    EXPECT_EQ(changes, 2);
    // Both calls make the data set report a change, but node 5 stays selected, so the count must
    // not move.
    areas.Data.Edit();
    areas.Data.Cancel();
    EXPECT_EQ(changes, 2);

    // Editing renames the node, with the key in front, also after the post.
    areas.Go(7);
    areas.Data.Edit();
    areas.Field("Name_e")->SetAsString(QStringLiteral("Far North"));
    areas.Data.Post();
    // The new name with its key in front. It is read after the post, which must not put the old
    // text back.
    EXPECT_EQ(form.tree->NodeOf(7)->text(0), QStringLiteral("7: Far North"));

    // After a language switch the next edit uses the Arabic column; nothing is rebuilt before.
    form.SetLanguage(bdRightToLeft);
    EXPECT_EQ(form.tree->NodeOf(5)->text(0), QStringLiteral("5: Jeddah"));
    // Moving to the row does not rename its node; the edit that follows does, and it reads the
    // column of the present language.
    areas.Go(5);
    areas.Data.Edit();
    areas.Data.Post();
    EXPECT_EQ(form.tree->NodeOf(5)->text(0), QStringLiteral("5: جدة"));

    areas.Data.Close();
    EXPECT_EQ(form.tree->topLevelItemCount(), 0);
}

TEST(Tx11dbText, ShowsTheColumnOfItsReadingOrder)
{
    Areas areas;
    SampleForm form(&areas.Source);
    // Opened after the form was built, so the text gets its value through the link and not while
    // it is set up.
    areas.OpenAt(7);
    EXPECT_EQ(form.title->Caption(), QStringLiteral("North"));
    form.SetLanguage(bdRightToLeft);
    // The caption changes with the language at once, with no edit or move of the cursor, unlike
    // the nodes of the tree.
    EXPECT_EQ(form.title->Caption(), QStringLiteral("الشمال"));
    // A blank English column keeps the Arabic one in English.
    form.title->SetDataField_e(QString());
    // With no English column named, switching to English falls back to the Arabic column and does
    // not leave the text empty.
    form.SetLanguage(bdLeftToRight);
    EXPECT_EQ(form.title->Caption(), QStringLiteral("الشمال"));
}

// ---------------------------------------------------------------------------------------------
// Screenshots
// ---------------------------------------------------------------------------------------------

// Builds the sample form in each language and writes the pictures to the folder named by
// VH_SCREENSHOT_DIR (nothing is written when it is not set) for a person to look at.
TEST(DataAwareSampleForm, BothLanguagesMirrorAndFit)
{
    // Empty when the variable is not set. The layout checks below run in either case; only the
    // saving of pictures depends on it.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    for (const TBiDiMode mode : {bdLeftToRight, bdRightToLeft}) {
        const bool arabic = mode == bdRightToLeft;
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // Sets the program's reading order in addition to the form's own, for texts that are
        // chosen by the program and not by a widget.
        vhtest::ReadingOrderScope order(arabic);
        Areas areas;
        SampleForm form(&areas.Source);
        form.SetLanguage(mode);
        areas.OpenAt(2);
        form.show();
        // Gives the form the size its layout asks for, so that a control that is too narrow points
        // to its size hint and not to a window that is too small.
        form.resize(form.sizeHint());
        ASSERT_TRUE(vhtest::WaitUntil([&] { return form.isVisible(); }));
        QCoreApplication::processEvents();
        // Mirrored: the tree stands at the leading edge of the reading order.
        EXPECT_EQ(form.tree->x() < form.name->x(), !arabic);
        for (QAbstractButton *button : form.buttons) {
            SCOPED_TRACE(button->text().toStdString());
            // At less than its minimum hint a button would cut off its caption. The check runs in
            // both languages because the captions differ in length.
            EXPECT_GE(button->width(), button->minimumSizeHint().width());
        }
        EXPECT_GE(form.active->width(), form.active->minimumSizeHint().width());
        if (!shots.isEmpty()) {
            // Creates the folder with its parents when needed and also succeeds when it is already
            // there. Each language has its own file name, so the second picture does not replace
            // the first.
            ASSERT_TRUE(QDir().mkpath(shots));
            const QString file = arabic ? QStringLiteral("data-aware-form-ar.png")
                                        : QStringLiteral("data-aware-form-en.png");
            EXPECT_TRUE(form.grab().save(QDir(shots).filePath(file)));
        }
    }
}

} // namespace
