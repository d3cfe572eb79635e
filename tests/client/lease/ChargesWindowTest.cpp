// Damages and maintenance offscreen against a fake server: the row a new detail window starts
// with, the checks and the VAT of a save, the lease recomputed only after a save or a delete the
// server took, a refused save keeping the window and its edits, the rights behind each action,
// the pickers (unit before a running lease of it, dates from the calendar), and the list's
// filter. With VH_SCREENSHOT_DIR set, the four windows are saved there in each language.

#include "client/lease/Charge_Details.h"
#include "client/Common_Types_Client.h"
#include "client/lease/Charges_List.h"
#include "client/lease/Lease_Charges.h"
#include "client/lease/Lease_Screens.h"

#include "client/Common_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Open_Procedures.h"
#include "client/master/Select_Lists.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Convert.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Drives the real charge windows through their buttons and methods, once per kind, with
// ChargeMembers supplying the provider and field names that differ. SetUp replaces the outside
// world: the recorder answers server calls, a picker hands out queued keys, errors become message
// boxes, and a modal handler closes those boxes and the calendar. Tests then compare the window's
// dataset with what was recorded: messages, picks, server calls and the fake's stored rows.
// Tables, rights and refusals have to be in place before the window or action that meets them, and
// the call log grows until a test clears it.
const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// Wraps a Money so that a currency cell of the fake table holds the type the tests read back with
// value<Money>().
QVariant V(const char *money)
{
    return QVariant::fromValue(M(money));
}

// The field order is a contract: ChargeRows gives its values by position and StoredRow takes the
// key from the second column. Both kinds come to the same number of fields, but the columns
// between the date and the quantity differ.
TFieldDefs ChargeFields(TChargeKind kind)
{
    TFieldDefs fields;
    const bool damage = kind == TChargeKind::Damage;
    fields.Add(QStringLiteral("Unit_ID"), ftInteger);
    // The key flag marks the column that identifies a row when a change or a delete is applied.
    fields.Add(damage ? QStringLiteral("Damage_id") : QStringLiteral("Mantain_id"), ftInteger).ProviderFlags |= pfInKey;
    fields.Add(QStringLiteral("Lease_ID"), ftInteger);
    if (damage) {
        fields.Add(QStringLiteral("Damage_date"), ftInteger);
        fields.Add(QStringLiteral("DamageDescription_a"), ftString, 250);
        fields.Add(QStringLiteral("DamageDescription_e"), ftString, 250);
    } else {
        fields.Add(QStringLiteral("Mantain_date"), ftInteger);
        fields.Add(QStringLiteral("Mantain_End_Date"), ftInteger);
        fields.Add(QStringLiteral("Mantain_Description"), ftString, 250);
    }
    fields.Add(QStringLiteral("Qty"), ftCurrency);
    fields.Add(QStringLiteral("Cost"), ftCurrency);
    fields.Add(QStringLiteral("User_id"), ftSmallint);
    // Three pairs of percentage and amount, in the order in which the rows list their last six
    // values.
    for (const char *name : {"Added_Tax_Perc", "Added_Tax_amount", "Added_Tax_Perc2", "Added_Tax_amount2",
                             "Tax_Balady_Perc", "Tax_Balady_amount"})
        fields.Add(QLatin1String(name), ftCurrency);
    return fields;
}

// Two rows of lease 7 on unit 3: the first saved under a VAT of 5%.
QList<QVariantList> ChargeRows(TChargeKind kind)
{
    // The stored VAT is of one unit: row 2 has quantity 2 and cost 50, and 15% of 50 is 7.5. Its
    // lease is 8, where row 1 has 7, so a test can tell whose lease was recomputed.
    if (kind == TChargeKind::Damage)
        return {{3, 1, 7, 20260110, QStringLiteral("كسر باب"), QStringLiteral("Broken door"), V("1"), V("200"), 2,
                 V("5"), V("10"), V("0"), V("0"), V("0"), V("0")},
                {3, 2, 8, 20260112, QStringLiteral("زجاج"), QStringLiteral("Glass"), V("2"), V("50"), 2, V("15"),
                 V("7.5"), V("0"), V("0"), V("0"), V("0")}};
    return {{3, 1, 7, 20260110, 20260115, QStringLiteral("Painting"), V("1"), V("200"), 2, V("5"), V("10"), V("0"),
             V("0"), V("0"), V("0")},
            {3, 2, 8, 20260112, 20260120, QStringLiteral("Plumbing"), V("2"), V("50"), 2, V("15"), V("7.5"), V("0"),
             V("0"), V("0"), V("0")}};
}

// A missing button ends only this helper, not the calling test, which runs on with a failure
// recorded.
void Click(QWidget &form, const char *button)
{
    auto *found = form.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

class ChargesWindow : public ::testing::TestWithParam<TChargeKind>
{
protected:
    // If the connection fails here the test body is skipped, but TearDown still runs; the rights
    // and the user are therefore saved before anything is changed.
    void SetUp() override
    {
        m_savedRights = ScreenRights();
        m_savedUser = UserInfo().User_id;
        // Differs from user 2 of the stored rows, so a new row holding 4 can only have it from
        // here.
        UserInfo().User_id = 4;
        // With no rights listed the windows let the tests edit and save; the tests of refusals
        // list a screen with the right switched off.
        ScreenRights().clear();
        // Sends errors to a message box, where the modal handler below keeps their text for the
        // test to compare.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // The three percentages differ from one another and from the 5 stored in row 1, so a
        // mixed-up or stale one shows.
        FirmInfo.Taxpercentage = M("15");
        FirmInfo.Taxpercentage2 = M("2.5");
        FirmInfo.TaxbaladyPercent = M("1");
        ASSERT_TRUE(DM().ConnectToServer());
        FillTables();
        // Every new row gets the same key, nextId, as it is not counted up. All other methods are
        // answered with true.
        calls().Answer = [this](const QString &method, const QJsonArray &) {
            if (method == QStringLiteral("TMethodAdmin.Get_Next_ID"))
                return QJsonArray{nextId};
            return QJsonArray{true};
        };
        // The query is recorded before the answer is chosen, so a cancelled pick can be checked
        // too. An empty queue means the user cancelled; otherwise the first key is taken off and
        // also serves as the shown text.
        SetQueryPicker([this](const QString &sql, const QString &keyField, const QString &, QString &text, int &key) {
            picks << keyField + u':' + sql;
            if (pickedKeys.isEmpty())
                return false;
            key = pickedKeys.takeFirst();
            text = QString::number(key);
            return true;
        });
    }
    // The picker captures this fixture, and the hooks and rights are global, so leaving them set
    // would let a later test call into a destroyed object or run under the wrong user.
    void TearDown() override
    {
        SetQueryPicker(nullptr);
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
        UserInfo().User_id = m_savedUser;
    }

    // The detail window and the list read separate tables of the fake, so a row saved through one
    // does not appear in the other. Calling this again brings back rows a former case deleted.
    void FillTables()
    {
        fake().SetTable(Members().detailKey, ChargeFields(Kind()), ChargeRows(Kind()));
        fake().SetTable(Members().listKey, ChargeFields(Kind()), ChargeRows(Kind()));
    }

    // Appends and does not replace, so tests that change the rights of a screen clear the list
    // first. The right to open is given in each case.
    void SetRights(const QString &key, bool add, bool edit, bool del)
    {
        TzSecUsersFormPreviliges rights;
        rights.ScreenKey = key;
        rights.CanOperate = true;
        rights.CanAdd = add;
        rights.CanEdit = edit;
        rights.CanDel = del;
        ScreenRights() << rights;
    }

    TChargeKind Kind() const { return GetParam(); }
    const TChargeMembers &Members() const { return ChargeMembers(Kind()); }
    QString DateField() const { return Members().dateField; }

    // Id 0 opens a new row that takes the lease and unit given; another id loads that row, which
    // keeps its own. The wait is needed because the dataset may become active after show()
    // returns. A timeout is recorded as a failure but the form is still returned.
    std::unique_ptr<TChargeDetails> OpenDetails(int id, int lease, int unit)
    {
        std::unique_ptr<TChargeDetails> form;
        if (Kind() == TChargeKind::Damage)
            form = std::make_unique<TDamageDetails>(id, lease, unit);
        else
            form = std::make_unique<TMaintnanceDetails>(id, lease, unit);
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->Charge()->Active(); }));
        return form;
    }
    // Waits for the rows as OpenDetails does, since the tests locate a row or count them straight
    // away.
    std::unique_ptr<TChargesList> OpenList()
    {
        std::unique_ptr<TChargesList> form;
        if (Kind() == TChargeKind::Damage)
            form = std::make_unique<TDamagesList>();
        else
            form = std::make_unique<TMaintenanceList>();
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->Rows()->Active(); }));
        return form;
    }

    // The leases the server was asked to recompute, in order.
    QList<int> Recomputed() const
    {
        // Reads the whole call log since the fixture began or the log was last cleared, so an
        // expected list of one lease also proves there was no second recompute.
        QList<int> leases;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.UpdateLease_TenantCRedits"))
                leases << call.Params[0].toInt();
        }
        return leases;
    }
    // The provider name and the SQL travel encoded, each in its own way; they are decoded here
    // into "provider:sql". The size of the list tells how many queries were set.
    QStringList ProviderSqlSent() const
    {
        QStringList sent;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr"))
                sent << LetterPairDecode(call.Params[0].toString()) + u':' + DecodeFreeText(call.Params[1].toString());
        }
        return sent;
    }
    // Looks at the rows on the fake server, not at the window's dataset, so it shows what really
    // arrived. An unknown id gives an empty list, which has to be checked before indexing.
    QVariantList StoredRow(const QString &provider, int id) const
    {
        for (const QVariantList &row : server.Link().Fake.Rows(provider)) {
            if (row[1].toInt() == id)
                return row;
        }
        return {};
    }
    TField *Field(TChargeDetails &form, const QString &name) { return form.Charge()->FieldByName(name); }
    // Sets only the first description; for damages the English one is left for the save to fill.
    void Describe(TChargeDetails &form, const QString &text) { Field(form, Members().descriptionA)->SetAsString(text); }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    // Built in this order and destroyed in reverse: the trace folder and the client setup are
    // there before the fake server and outlast it.
    vhtest::TraceLogScope folder;
    vhtest::ClientSetupScope setup;
    // Mutable so that the const readers above can reach the link.
    mutable vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    int m_savedUser = 0;
    int nextId = 9;
    QStringList picks;
    QList<int> pickedKeys;
    int pickedDate = 20260301;
    // The calendar answers with pickedDate; message boxes are closed, their texts kept.
    QStringList messages;
    // Without an answer a modal window would hold the test up. The text is read before the click,
    // which may close the box. Declared last, so it is destroyed before the messages and the date
    // it uses.
    vhtest::ModalAnswer<QWidget> answer{[this](QWidget *shown) {
        if (auto *box = qobject_cast<TPellix11FormMsg *>(shown)) {
            messages << box->InfoLabel()->text();
            box->OkButton()->click();
        } else if (auto *calendar = qobject_cast<TTFormCalendar *>(shown)) {
            calendar->SetCurrentDate(pickedDate);
            calendar->Ok();
        }
    }};
};

// A new row takes the next key, the opener's lease and unit, the user, today and the settings'
// three percentages; saved, the VAT is of one unit of cost and the lease is recomputed.
TEST_P(ChargesWindow, ANewRowIsSavedWithItsVatAndItsLeaseRecomputed)
{
    auto form = OpenDetails(0, 7, 3);
    TChargeDetails &f = *form;
    const int today = DateToDateInt(QDateTime::currentDateTime());
    EXPECT_EQ(f.Charge()->State(), dsInsert);
    // The 9 is the answer to Get_Next_ID, already asked for when the window opens and not at the
    // save.
    EXPECT_EQ(Field(f, Members().keyField)->AsInteger(), 9);
    EXPECT_EQ(Field(f, QStringLiteral("Unit_ID"))->AsInteger(), 3);
    EXPECT_EQ(Field(f, QStringLiteral("Lease_ID"))->AsInteger(), 7);
    EXPECT_EQ(Field(f, QStringLiteral("User_id"))->AsInteger(), 4);
    EXPECT_EQ(Field(f, DateField())->AsInteger(), today);
    // Only maintenance has an end date; it starts on the same day as the first date.
    if (!Members().endDateField.isEmpty()) {
        EXPECT_EQ(Field(f, Members().endDateField)->AsInteger(), today);
    }
    EXPECT_EQ(Field(f, QStringLiteral("Added_Tax_Perc2"))->AsCurrency(), M("2.5"));
    EXPECT_EQ(Field(f, QStringLiteral("Tax_Balady_Perc"))->AsCurrency(), M("1"));
    EXPECT_FALSE(f.findChild<Tx11EditButton *>(QStringLiteral("EDate"))->text().isEmpty());

    Describe(f, QStringLiteral("باب"));
    // The quantity is there to be ignored: 15% of 200 is 30, while counting all three units would
    // give 90.
    Field(f, QStringLiteral("Qty"))->SetAsCurrency(M("3"));
    Field(f, QStringLiteral("Cost"))->SetAsCurrency(M("200"));
    Click(f, "btnSave");
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    const QVariantList stored = StoredRow(Members().detailKey, 9);
    ASSERT_FALSE(stored.isEmpty());
    const TFieldDefs defs = ChargeFields(Kind());
    auto value = [&](const char *name) { return stored[defs.IndexOf(QLatin1String(name))]; };
    EXPECT_EQ(value("Added_Tax_Perc").value<Money>(), M("15"));
    EXPECT_EQ(value("Added_Tax_amount").value<Money>(), M("30"));
    // Only the first description was typed, so the English one shows that the save wrote the
    // filled text to the server.
    if (Kind() == TChargeKind::Damage) {
        EXPECT_EQ(value("DamageDescription_e").toString(), QStringLiteral("باب"));
    }
    EXPECT_EQ(Recomputed(), QList<int>{7});
    EXPECT_EQ(f.Charge()->State(), dsBrowse);
    // The window was opened with id 0 and now stands for the saved row.
    EXPECT_EQ(f.ChargeId(), 9);
}

// An existing row saved again takes the percentage of the settings now.
TEST_P(ChargesWindow, ASavedRowTakesTheCurrentPercentage)
{
    // Lease and unit 0 are passed on purpose: they must not overwrite those of the stored row.
    auto form = OpenDetails(1, 0, 0);
    TChargeDetails &f = *form;
    EXPECT_EQ(Field(f, QStringLiteral("Added_Tax_Perc"))->AsCurrency(), M("5"));
    EXPECT_EQ(Field(f, QStringLiteral("Lease_ID"))->AsInteger(), 7) << "the row's own lease";
    EXPECT_EQ(f.findChild<Tx11EditButton *>(QStringLiteral("EDate"))->text(), DateIntToShownText(20260110));
    f.Charge()->Edit();
    // Only the quantity changes, yet the VAT goes from 10 to 30: the save works it out again from
    // the cost of 200 at 15%, whether or not the cost was touched.
    Field(f, QStringLiteral("Qty"))->SetAsCurrency(M("4"));
    Click(f, "btnSave");
    EXPECT_EQ(Field(f, QStringLiteral("Added_Tax_Perc"))->AsCurrency(), M("15"));
    EXPECT_EQ(Field(f, QStringLiteral("Added_Tax_amount"))->AsCurrency(), M("30"));
    EXPECT_EQ(Recomputed(), QList<int>{7});
}

// A row without a unit or a description is refused with its text, in the user's language; it
// stays being edited and nothing reaches the server.
TEST_P(ChargesWindow, ARefusedRowStaysBeingEdited)
{
    // The unit cases carry a good description and the description cases a good unit, so each
    // refusal has a single cause.
    const struct
    {
        const char *name;
        int unit;
        QString description;
        bool arabic;
        QString shown;
    } cases[] = {
        {"no unit", 0, QStringLiteral("x"), false, QStringLiteral("YOu must select Unit ID ")},
        {"no unit, Arabic", 0, QStringLiteral("x"), true, QStringLiteral("لابد من اختيار رقم الوحده ")},
        {"blank description", 3, QStringLiteral("  "), false, QStringLiteral("YOu must enter description ")},
        {"blank description, Arabic", 3, QString(), true, QStringLiteral("لابد من  كتابة الوصف  ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the form, so the language is set when the window opens and still holds
        // when the message is made and the form destroyed.
        vhtest::AppLanguage language(c.arabic);
        messages.clear();
        // The count runs on over the cases, so it starts from zero for each window.
        fake().ApplyCalls = 0;
        auto form = OpenDetails(0, 7, c.unit);
        Describe(*form, c.description);
        Click(*form, "btnSave");
        EXPECT_EQ(messages, QStringList{c.shown});
        // Still inserting, not browsing: the refusal comes before the row is posted, so the user
        // can go on typing.
        EXPECT_EQ(form->Charge()->State(), dsInsert);
        EXPECT_EQ(fake().ApplyCalls, 0);
        EXPECT_TRUE(Recomputed().isEmpty());
    }
}

// A save the server refuses is shown; the window keeps the edits and the lease is not
// recomputed. The next save sends them again.
TEST_P(ChargesWindow, ASaveTheServerRefusesKeepsTheEditsAndSkipsTheRecompute)
{
    // The refusal holds for row 1 until it is cleared, so it has to be set before the save and
    // lifted before the second one.
    fake().RefuseRow(Members().detailKey, Members().keyField, 1, QStringLiteral("disk full"));
    auto form = OpenDetails(1, 0, 0);
    TChargeDetails &f = *form;
    f.Charge()->Edit();
    Field(f, QStringLiteral("Cost"))->SetAsCurrency(M("300"));
    Click(f, "btnSave");
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error: disk full")});
    EXPECT_TRUE(Recomputed().isEmpty());
    EXPECT_EQ(Field(f, QStringLiteral("Cost"))->AsCurrency(), M("300"));
    // The change is still pending in the dataset; that is what lets a later save send it. The
    // server meanwhile still holds 200.
    EXPECT_GT(f.Charge()->ChangeCount(), 0);
    EXPECT_EQ(StoredRow(Members().detailKey, 1)[ChargeFields(Kind()).IndexOf(QStringLiteral("Cost"))].value<Money>(),
              M("200"));
    fake().ClearRefusals();
    // No field is set again here, so the 300 that arrives can only be the change kept from the
    // refused save.
    f.Charge()->Edit();
    Click(f, "btnSave");
    // One entry for two saves: the refused one added none.
    EXPECT_EQ(Recomputed(), QList<int>{7});
    EXPECT_EQ(StoredRow(Members().detailKey, 1)[ChargeFields(Kind()).IndexOf(QStringLiteral("Cost"))].value<Money>(),
              M("300"));
}

// Changing a saved row needs the "Edit" right; a pick on a row the user may not change ends
// with the permission message too.
TEST_P(ChargesWindow, ChangingASavedRowNeedsTheEditRight)
{
    // Only the edit right is missing, so neither adding nor deleting can be the cause of the
    // refusal.
    SetRights(Members().detailKey, true, false, true);
    auto form = OpenDetails(1, 0, 0);
    // A key is queued so that the pick itself would succeed; with an empty queue the unit would
    // stay 3 merely because the pick was cancelled.
    pickedKeys = {5};
    // The method is called directly and not from a button, so RunGuarded is put around it to turn
    // the refusal into a message.
    RunGuarded([&] { form->PickUnit(); });
    EXPECT_EQ(messages, QStringList{kNoPermission});
    EXPECT_EQ(form->Charge()->State(), dsBrowse);
    EXPECT_EQ(Field(*form, QStringLiteral("Unit_ID"))->AsInteger(), 3);
}

// The unit comes first: the lease picker offers the running leases of the chosen unit, and
// nothing without one. The calendar fills the date(s).
TEST_P(ChargesWindow, PickersTakeTheUnitThenARunningLeaseOfItAndTheDates)
{
    auto form = OpenDetails(0, 0, 0);
    TChargeDetails &f = *form;
    // Nothing is queued, so this pick is cancelled, but its query is recorded: with no unit chosen
    // it asks for leases of unit 0.
    pickedKeys = {};
    f.PickLease();
    ASSERT_EQ(picks.size(), 1);
    EXPECT_EQ(picks.last(), QStringLiteral("Lease_id:") + ChargeLeasePickSql(0));
    // Handed out in order: 5 answers the unit pick and 12 the lease pick.
    pickedKeys = {5, 12};
    f.PickUnit();
    f.PickLease();
    ASSERT_EQ(picks.size(), 3);
    EXPECT_TRUE(picks[1].startsWith(QStringLiteral("Unit_id:Select [Units].[Unit_id]")));
    // The query now names unit 5, so it was built from the row at the time of the pick and not
    // when the window opened.
    EXPECT_EQ(picks[2], QStringLiteral("Lease_id:") + ChargeLeasePickSql(5));
    EXPECT_EQ(Field(f, QStringLiteral("Unit_ID"))->AsInteger(), 5);
    EXPECT_EQ(Field(f, QStringLiteral("Lease_ID"))->AsInteger(), 12);

    f.PickDateOf(0);
    EXPECT_EQ(Field(f, DateField())->AsInteger(), 20260301);
    EXPECT_EQ(f.findChild<Tx11EditButton *>(QStringLiteral("EDate"))->text(), DateIntToShownText(20260301));
    if (!Members().endDateField.isEmpty()) {
        // A second date, so that writing the end date into the first field, or the other way
        // round, would show.
        pickedDate = 20260310;
        f.PickDateOf(1);
        EXPECT_EQ(Field(f, Members().endDateField)->AsInteger(), 20260310);
        EXPECT_EQ(Field(f, DateField())->AsInteger(), 20260301);
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The list opens unfiltered under its provider; Search sends the filter's condition with only
// numbers in it; Clear puts the edits back and reads nothing.
TEST_P(ChargesWindow, TheListSearchesWithItsFilter)
{
    auto form = OpenList();
    TChargesList &f = *form;
    EXPECT_EQ(f.Rows()->RecordCount(), 2);
    // Opening sends one query, the plain list without a condition.
    ASSERT_EQ(ProviderSqlSent(), QStringList{Members().listKey + u':' + ChargeListSql(Kind())});
    // The grid shows the date as readable text, not as the stored number 20260110.
    EXPECT_EQ(f.Grid()->model()->index(0, 3).data().toString(), DateIntToShownText(20260110));

    pickedKeys = {3, 5};
    // Stands for a click on the button inside the edit; the tenant takes key 3 and the unit 5.
    f.findChild<Tx11EditButton *>(QStringLiteral("ETenant"))->OnButtonClick(nullptr);
    f.findChild<Tx11EditButton *>(QStringLiteral("EUnit"))->OnButtonClick(nullptr);
    ASSERT_EQ(picks.size(), 2);
    EXPECT_EQ(picks[0], QStringLiteral("Tenant_id:") + ChargeTenantPickSql());
    f.PickDateFilter(0);
    EXPECT_EQ(f.findChild<Tx11Edit *>(QStringLiteral("EDateText"))->text(), DateIntToShownText(20260301));
    Click(f, "btnSearch");
    ASSERT_EQ(ProviderSqlSent().size(), 2);
    // All three parts in the order tenant, unit, date, each in brackets and joined by And. The
    // date goes in as the number 20260301, not as the text shown beside it.
    EXPECT_EQ(ProviderSqlSent().last(),
              Members().listKey + u':' + ChargeListSql(Kind())
                  + QStringLiteral(" Where ([Lease_ID] in (Select [Lease_ID] from [Lease] where [Tenant_id]=3))"
                                   "And([Unit_ID]=5)And([")
                  + DateField() + QStringLiteral("]=20260301)"));

    // The edits go back to "0", which the filter reads as not set, so a search after this would be
    // unfiltered.
    Click(f, "btnClear");
    for (const char *edit : {"ETenant", "EUnit", "EDate"})
        EXPECT_EQ(f.findChild<Tx11EditButton *>(QLatin1String(edit))->text(), QStringLiteral("0")) << edit;
    EXPECT_TRUE(f.findChild<Tx11Edit *>(QStringLiteral("EDateText"))->text().isEmpty());
    EXPECT_EQ(ProviderSqlSent().size(), 2) << "Clear searched again";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Delete needs the list's "Delete" right, asks nothing, and recomputes the lease of the row
// once the server took it; a delete the server refuses brings the row back and recomputes
// nothing.
TEST_P(ChargesWindow, DeleteRecomputesTheRowsLeaseOnlyWhenTheServerTookIt)
{
    const struct
    {
        const char *name;
        bool right;
        bool refused;
        QStringList shown;
        int rowsLeft;
        QList<int> recomputed;
    } cases[] = {
        {"taken", true, false, {}, 1, {8}},
        {"refused by the server", true, true, {QStringLiteral("Error: in use")}, 2, {}},
        {"without the right", false, false, {kNoPermission}, 2, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The first case really removes row 2, so each case needs its tables filled afresh, its
        // call log emptied and its rights set anew.
        FillTables();
        calls().Calls.clear();
        messages.clear();
        ScreenRights().clear();
        SetRights(Members().listKey, true, true, c.right);
        if (c.refused)
            fake().RefuseRow(Members().listKey, Members().keyField, 2, QStringLiteral("in use"));
        auto form = OpenList();
        // Row 2 belongs to lease 8 and row 1 to lease 7, so the expected 8 proves that the lease
        // is taken from the current row, and that it is still known after the row is gone.
        ASSERT_TRUE(form->Rows()->Locate(Members().keyField, 2));
        Click(*form, "btnDelete");
        EXPECT_EQ(messages, c.shown);
        EXPECT_EQ(fake().Rows(Members().listKey).size(), c.rowsLeft);
        // Checked apart from the server's rows: after a refusal the window must show the row
        // again, not only the server still have it.
        EXPECT_EQ(form->Rows()->RecordCount(), c.rowsLeft);
        EXPECT_EQ(Recomputed(), c.recomputed);
        // A refusal left in place would reach the next case.
        fake().ClearRefusals();
    }
}

// Add and a double click both need the "Add" right of the detail screen; the detail window
// opens on a new row without lease and unit, or on the row with lease and unit 0.
TEST_P(ChargesWindow, AddAndOpenNeedTheAddRightOfTheDetailScreen)
{
    for (const bool right : {false, true}) {
        SCOPED_TRACE(right ? "with the right" : "without the right");
        messages.clear();
        ScreenRights().clear();
        // The list screen has every right in both rounds, so only the add right of the detail
        // screen decides.
        SetRights(Members().detailKey, right, true, true);
        SetRights(Members().listKey, true, true, true);
        auto form = OpenList();
        ASSERT_TRUE(form->Rows()->Locate(Members().keyField, 2));
        // Both actions run in each round, on row 2, which gives two messages without the right and
        // two windows with it.
        for (auto action : {&TChargesList::AddRow, &TChargesList::OpenCurrentRow})
            RunGuarded([&] { (form.get()->*action)(); });
        QList<TChargeDetails *> opened;
        // The actions hand back no window, so the opened ones are looked for among the
        // application's top-level windows.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *details = qobject_cast<TChargeDetails *>(window))
                opened << details;
        }
        if (!right) {
            EXPECT_EQ(messages, QStringList(2, kNoPermission));
            EXPECT_TRUE(opened.isEmpty());
            continue;
        }
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
        ASSERT_EQ(opened.size(), 2);
        // topLevelWidgets() promises no order; sorting by id puts the new row, id 0, before row 2.
        std::sort(opened.begin(), opened.end(), [](auto *a, auto *b) { return a->ChargeId() < b->ChargeId(); });
        EXPECT_EQ(opened[0]->ChargeId(), 0);
        EXPECT_EQ(opened[0]->UnitId(), 0);
        EXPECT_EQ(opened[0]->LeaseId(), 0);
        EXPECT_EQ(opened[1]->ChargeId(), 2);
        EXPECT_EQ(opened[1]->LeaseId(), 0);
        EXPECT_EQ(opened[0]->Kind(), Kind());
        // A window left open would be found again by the next search of the top-level windows.
        for (TChargeDetails *details : opened)
            delete details;
    }
}

// The main form's command opens the list as a child window for a user with the "Open" right,
// and nothing for one without, but the permission message saying why.
TEST_P(ChargesWindow, TheMenuCommandOpensTheListForAUserWithTheRight)
{
    // Makes the commands known that RunOpenProcedure is given below.
    RegisterLeaseScreens();
    QMainWindow main;
    auto *area = new QMdiArea(&main);
    main.setCentralWidget(area);
    main.show();
    const QString command = Kind() == TChargeKind::Damage ? QStringLiteral("ShowDamagesList")
                                                          : QStringLiteral("ShowMaintenanceList");
    // Only the key is filled in, so the screen is listed without the right to open it.
    TzSecUsersFormPreviliges closed;
    closed.ScreenKey = Members().listKey;
    ScreenRights() = {closed};
    RunOpenProcedure(command);
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_EQ(messages, QStringList{QStringLiteral("You do not have permission to do this task")});
    messages.clear();
    ScreenRights().clear();
    // The right to open is enough: add, edit and delete are all off and the list still opens.
    SetRights(Members().listKey, false, false, false);
    RunOpenProcedure(command);
    ASSERT_EQ(area->subWindowList().size(), 1);
    EXPECT_NE(qobject_cast<TChargesList *>(area->subWindowList().first()->widget()), nullptr);
    area->subWindowList().first()->widget()->findChild<QAbstractButton *>(QStringLiteral("btnExit"))->click();
    // The subwindow may go only once events have been processed after the click, so its removal is
    // waited for.
    EXPECT_TRUE(vhtest::WaitUntil([&] { return area->subWindowList().isEmpty(); }));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

TEST_P(ChargesWindow, ScreenshotsInBothLanguages)
{
    // Without the variable no picture is written, but the titles and the layout direction are
    // still checked in both languages.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString family = Kind() == TChargeKind::Damage ? QStringLiteral("damages") : QStringLiteral("maintenance");
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // Has to come before the windows are opened, as their captions and direction are checked
        // in this language.
        vhtest::AppLanguage language(arabic);
        const QString suffix = arabic ? QStringLiteral("-ar.png") : QStringLiteral("-en.png");
        auto list = OpenList();
        EXPECT_EQ(list->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(list->windowTitle(), arabic ? Members().listCaptionA : Members().listCaptionE);
        auto details = OpenDetails(1, 0, 0);
        EXPECT_EQ(details->windowTitle(), arabic ? Members().detailCaptionA : Members().detailCaptionE);
        if (!shots.isEmpty()) {
            // The names are put together from kind, window and language, as in
            // damages-list-ar.png, so no picture overwrites another.
            EXPECT_TRUE(list->grab().save(QDir(shots).filePath(family + QStringLiteral("-list") + suffix)));
            EXPECT_TRUE(details->grab().save(QDir(shots).filePath(family + QStringLiteral("-details") + suffix)));
        }
    }
}

// Runs every test of the fixture once per kind. The lambda ends the test names in Damages or
// Maintenance, so a failure tells which kind it belongs to.
INSTANTIATE_TEST_SUITE_P(Kinds, ChargesWindow, ::testing::Values(TChargeKind::Damage, TChargeKind::Maintenance),
                         [](const auto &info) {
                             return std::string(info.param == TChargeKind::Damage ? "Damages" : "Maintenance");
                         });

} // namespace
