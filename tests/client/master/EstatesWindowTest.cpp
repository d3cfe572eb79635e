// The estates list and editor offscreen against a fake server: the SQL each opens with, the
// search a filter sends, the names an opened estate looks up in each language, the number a new
// estate gets, the row a save writes, a save the server refuses keeping the window and its
// edits, the join date from the calendar, the delete sent and its refusal shown, and the list
// opening only with its right. With VH_SCREENSHOT_DIR set, both windows are saved there in each
// language.

#include "client/master/Setup_Estates.h"
#include "client/Common_Types_Client.h"
#include "client/master/Setup_Estates_Details.h"

#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Open_Procedures.h"
#include "client/master/Master_Screens.h"
#include "core/Common_Types.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/ClientTestSupport.h"
#include "support/DialogScript.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

const QString kNoPermission = QStringLiteral("You do not have permission to do this task");

// The ten columns shared by the list and the editor. Their order matters: the rows below are
// filled by position, RowText prints in this order, and a test reads the address as element 5.
TFieldDefs EstateFields()
{
    TFieldDefs fields;
    // Marks the number as the key, the field by which an update finds its row.
    fields.Add(QStringLiteral("Estate_id"), ftInteger).ProviderFlags |= pfInKey;
    for (const char *name : {"Owner_id", "Type_id", "Area_id"})
        fields.Add(QLatin1String(name), ftInteger);
    fields.Add(QStringLiteral("Section"), ftString, 50);
    fields.Add(QStringLiteral("Address"), ftString, 100);
    fields.Add(QStringLiteral("Amount"), ftCurrency);
    for (const char *name : {"Joint_date", "Status", "User_id"})
        fields.Add(QLatin1String(name), ftInteger);
    return fields;
}

// A stored row as its values' texts, "|" between them (money as its machine text).
QString RowText(const QVariantList &row)
{
    QStringList values;
    // Money is a type of its own, which QVariant cannot turn into text unless a converter is
    // registered, so it is taken out and asked for its text. A row of 9, "O'Hara" and an amount of
    // 0 reads "9|O'Hara|0".
    for (const QVariant &value : row)
        values << (value.metaType() == QMetaType::fromType<Money>() ? value.value<Money>().toString()
                                                                    : value.toString());
    return values.join(u'|');
}

// Runs the real windows against a fake server. Its tables supply the rows, calls().Answer replies
// to the method calls, and the recorder keeps what was sent for the tests to decode. Dialogs are
// answered by a script, so no test waits for a user.
class EstatesWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rights are a list shared by the whole program. It is kept and emptied so that a test
        // starts without rights, and TearDown puts it back.
        m_savedRights = ScreenRights();
        ScreenRights().clear();
        // Sends errors through ShowError, so that their texts land in messages, where the tests
        // can compare them.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // A fatal failure here makes the test framework skip the test body, so no window is opened
        // without a connection.
        ASSERT_TRUE(DM().ConnectToServer());
        // The list has the ten stored columns and seven joined names, so each row below needs 17
        // values, with the status names before the area names.
        TFieldDefs list = EstateFields();
        for (const char *name :
             {"EstateTypeName", "OwnerNamA", "OwnerNameE", "StatusNameA", "StatusNameE", "AreaNameA", "AreaNameE"})
            list.Add(QLatin1String(name), ftString, 50);
        const QList<QVariantList> rows = {
            {1, 4, 1, 1, QStringLiteral("Al Noor"), QStringLiteral("Street 1"), QVariant::fromValue(Money(1000)),
             20240101, 2, 0, QStringLiteral("شقق"), QStringLiteral("سالم"), QStringLiteral("Salem"),
             QStringLiteral("فارغة"), QStringLiteral("Empty"), QStringLiteral("الشمال"), QStringLiteral("North")},
            {2, 1, 2, 2, QStringLiteral("Al Rawda"), QStringLiteral("Street 2"), QVariant::fromValue(Money(2500)),
             20240201, 1, 0, QStringLiteral("فيلا"), QStringLiteral("أحمد"), QStringLiteral("Ahmed"),
             QStringLiteral("مؤجرة"), QStringLiteral("Rented"), QStringLiteral("الجنوب"), QStringLiteral("South")},
        };
        // The list's first opening asks the provider "FormName" and a search asks "Setup_Estates",
        // so both need the same rows.
        fake().SetTable(QStringLiteral("FormName"), list, rows);
        fake().SetTable(QStringLiteral("Setup_Estates"), list, rows);
        // The editor's table has only the ten stored columns and only estate 2. The names are not
        // in it; the editor asks for them through DLookup.
        fake().SetTable(QStringLiteral("Setup_Estates_Details"), EstateFields(),
                        {{2, 1, 2, 2, QStringLiteral("Al Rawda"), QStringLiteral("Street 2"),
                          QVariant::fromValue(Money(2500)), 20240201, 1, 7}});
        // The usual answers: the next number for a new estate, an echo for a lookup, true for
        // other methods. nextId is read when the call comes, not when the answer is set.
        calls().Answer = [this](const QString &method, const QJsonArray &params) {
            if (method == QStringLiteral("TMethodAdmin.Get_Next_ID"))
                return QJsonArray{nextId};
            if (method == QStringLiteral("TMethodAdmin.DLookup"))
                return QJsonArray{
                    // A lookup returns the table and column it was asked for, such as
                    // "Owners:Name_e", instead of a name. A caption then shows which column the
                    // editor chose.
                    QString(LetterPairDecode(params[0].toString()) + u':' + LetterPairDecode(params[1].toString()))};
            return QJsonArray{true};
        };
    }
    void TearDown() override
    {
        // The hook and the rights outlive the fixture, so both are put back for the tests that
        // follow.
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    // The SQL texts sent to the server's providers, as "provider:sql".
    QStringList ProviderSqlSent() const
    {
        // Built anew from the recorder on each call, so the list keeps growing until calls().Calls
        // is cleared. The provider name and the SQL are encoded differently and need their own
        // decoders.
        QStringList sent;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.SetProviderSQLEncr"))
                sent << LetterPairDecode(call.Params[0].toString()) + u':' + DecodeFreeText(call.Params[1].toString());
        }
        return sent;
    }

    // Returns once the data set is active, as the rows may arrive after show(). The check is an
    // EXPECT because an ASSERT cannot be used in a function that returns a value. The caller owns
    // the window.
    std::unique_ptr<TSetupEstates> OpenList()
    {
        auto form = std::make_unique<TSetupEstates>();
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->DataSet()->Active(); }));
        return form;
    }
    // Opens the estate with this number, or a new one for 0, and waits for its data as OpenList
    // does.
    std::unique_ptr<TSetupEstatesDetails> OpenEditor(int id)
    {
        auto form = std::make_unique<TSetupEstatesDetails>(id);
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->DataSet()->Active(); }));
        return form;
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }
    FakeProvider &fake() { return server.Link().Fake; }

    vhtest::TraceLogScope folder;
    // Mutable so that ProviderSqlSent, which is const, can reach the recorder through Link().
    mutable vhtest::FakeServerScope server;
    QList<TzSecUsersFormPreviliges> m_savedRights;
    int nextId = 9;
    // The calendar answers with this day; message boxes are closed, their texts kept.
    int pickedDate = 20240315;
    // Runs when a calendar opens. pickedDate is read at that moment, so a test may change it
    // before clicking.
    vhtest::DialogScript<TTFormCalendar> dialogs{[this](TTFormCalendar *calendar) {
        calendar->SetCurrentDate(pickedDate);
        calendar->Ok();
    }};
    QStringList &messages = dialogs.messages;
};

TEST_F(EstatesWindow, OpensUnfilteredAndSearchesWithTheFilterPanel)
{
    auto form = OpenList();
    EXPECT_EQ(form->DataSet()->RecordCount(), 2);
    // Fatal, because the next lines take the first entry and the list must not be empty.
    ASSERT_EQ(ProviderSqlSent().size(), 1);
    EXPECT_TRUE(ProviderSqlSent().first().startsWith(QStringLiteral("FormName:Select Estates.* ,")));
    EXPECT_FALSE(ProviderSqlSent().first().contains(QStringLiteral("Where")));

    // Only the owner and the section are set. The area and type add nothing to the condition, so
    // the SQL must end in just these two parts, with "Al*" turned into 'Al%'.
    form->OwnerEdit()->setText(QStringLiteral("4"));
    form->SectionEdit()->setText(QStringLiteral("Al*"));
    form->findChild<QAbstractButton *>(QStringLiteral("btnSearch"))->click();
    ASSERT_EQ(ProviderSqlSent().size(), 2);
    EXPECT_TRUE(ProviderSqlSent().last().startsWith(QStringLiteral("Setup_Estates:Select Estates.* ,")));
    EXPECT_TRUE(ProviderSqlSent().last().endsWith(
        QStringLiteral(" Where ([Estates].[Owner_id]=4)And([Estates].[Section] like 'Al%')")));
    EXPECT_TRUE(form->DataSet()->Active());

    form->findChild<QAbstractButton *>(QStringLiteral("btnClear"))->click();
    // Clearing puts the owner back to "0", the code that means any owner, and not to an empty
    // text.
    EXPECT_EQ(form->OwnerEdit()->text(), QStringLiteral("0"));
    EXPECT_TRUE(form->SectionEdit()->text().isEmpty());
    // Still the two texts from opening and searching: clearing resets the panel but sends nothing
    // until the next search.
    EXPECT_EQ(ProviderSqlSent().size(), 2) << "Clear searched again";
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// The delete goes to the server with the estate's criteria; the server's refusal is shown as
// it words it (in the session's language) and the estate stays listed.
TEST_F(EstatesWindow, DeleteIsTheServersAndItsRefusalIsShown)
{
    const QString inUse = QStringLiteral("لا يمكن حذف هذا السجل لانه مستخدم بواسطة بيانات أخرى");
    struct Case
    {
        const char *name;
        bool deleted;
        QStringList shown;
    };
    const Case cases[] = {
        {"deleted", true, {}},
        {"refused", false, {inUse}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Replaces the answers of SetUp. When DeleteRecord returns false the window asks
        // ErrorMessage for the reason; it is answered in both cases, but the text may show only in
        // the refused one.
        calls().Answer = [&](const QString &method, const QJsonArray &) {
            if (method == QStringLiteral("TMethodAdmin.DeleteRecord"))
                return QJsonArray{c.deleted};
            if (method == QStringLiteral("TMethodAdmin.ErrorMessage"))
                return QJsonArray{inUse};
            return QJsonArray{true};
        };
        auto form = OpenList();
        // The delete works on the current row, so the list is first moved to estate 2, the number
        // expected in the criteria.
        ASSERT_TRUE(form->DataSet()->Locate(QStringLiteral("Estate_id"), 2));
        // Forgets the calls made while opening, so that the first one recorded after the click
        // must be the delete itself.
        calls().Calls.clear();
        form->findChild<QAbstractButton *>(QStringLiteral("btnDelete"))->click();
        ASSERT_FALSE(calls().Calls.isEmpty());
        EXPECT_EQ(calls().Calls.first().Method, QStringLiteral("TMethodAdmin.DeleteRecord"));
        EXPECT_EQ(LetterPairDecode(calls().Calls.first().Params[0].toString()), QStringLiteral("Estates"));
        // The criteria are compared exactly, with the two blanks in front.
        EXPECT_EQ(DecodeFreeText(calls().Calls.first().Params[1].toString()),
                  QStringLiteral("  [Estates].[Estate_id]=2"));
        EXPECT_EQ(messages, c.shown);
        // Two rows are expected even in the "deleted" case: the answer is only a true, and the
        // fake's table is left as it was.
        EXPECT_EQ(form->DataSet()->RecordCount(), 2);
    }
}

// An opened estate's names come from their tables, in the user's language; the type has only
// its Arabic name.
TEST_F(EstatesWindow, AnOpenedEstateShowsTheNamesOfItsCodes)
{
    struct Case
    {
        const char *name;
        bool arabic;
        // The expected captions are the echoes of the lookups, a table and a column, not real
        // names.
        QString owner, area, status;
    };
    const Case cases[] = {
        {"Arabic", true, QStringLiteral("Owners:Name_a"), QStringLiteral("Areas:Name_a"),
         QStringLiteral("Lists:Name_a")},
        {"English", false, QStringLiteral("Owners:Name_e"), QStringLiteral("Areas:Name_e"),
         QStringLiteral("Lists:Name_e")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the window so that the language is in force while it is built and until
        // it is destroyed.
        vhtest::AppLanguage language(c.arabic);
        // Drops the calls of the previous language; the count of one SQL text and the list of
        // criteria cover this opening alone.
        calls().Calls.clear();
        auto form = OpenEditor(2);
        EXPECT_EQ(ProviderSqlSent().size(), 1);
        EXPECT_TRUE(ProviderSqlSent().first().startsWith(QStringLiteral("Setup_Estates_Details:Select")));
        EXPECT_TRUE(ProviderSqlSent().first().endsWith(QStringLiteral("Where Estate_id=2")));
        EXPECT_EQ(form->OwnerName()->Caption(), c.owner);
        EXPECT_EQ(form->AreaName()->Caption(), c.area);
        EXPECT_EQ(form->StatusName()->Caption(), c.status);
        EXPECT_EQ(form->TypeName()->Caption(), QStringLiteral("Estate_Types:Name_a"));
        QStringList criteria;
        for (const auto &call : calls().Calls) {
            if (call.Method == QStringLiteral("TMethodAdmin.DLookup"))
                criteria << DecodeFreeText(call.Params[2].toString());
        }
        // The codes come from the stored row: owner 1, area 2, status 1, type 2. Both the order of
        // the lookups and the blank before "(Type_id=2)" are part of the comparison.
        EXPECT_EQ(criteria,
                  (QStringList{QStringLiteral("Owner_id=1"), QStringLiteral("Area_id=2"),
                               QStringLiteral("(List_id=5) And (Item_id=1)"), QStringLiteral(" (Type_id=2)")}));
        EXPECT_FALSE(form->JoinDateEdit()->text().isEmpty());
    }
}

// A new estate takes the server's next number; saved, it is written with trimmed texts and no
// empty code, and the window closes.
TEST_F(EstatesWindow, ANewEstateIsNumberedAndSavedTrimmed)
{
    auto form = OpenEditor(0);
    EXPECT_TRUE(ProviderSqlSent().first().endsWith(QStringLiteral("Where Estate_id=0")));
    // No estate has the number 0, so the editor goes straight into an insert and fills in the 9
    // that Get_Next_ID answered.
    EXPECT_EQ(form->DataSet()->State(), dsInsert);
    EXPECT_EQ(form->DataSet()->FieldByName(QStringLiteral("Estate_id"))->AsInteger(), 9);
    form->DataSet()->FieldByName(QStringLiteral("Section"))->SetAsString(QStringLiteral("  O'Hara "));
    form->DataSet()->FieldByName(QStringLiteral("Owner_id"))->SetAsInteger(4);
    form->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    // The columns follow EstateFields: number 9, owner 4, type and area 0, the trimmed section, an
    // empty address between two bars, then 0 for amount, date, status and user.
    EXPECT_EQ(RowText(fake().Rows(QStringLiteral("Setup_Estates_Details")).last()),
              QStringLiteral("9|4|0|0|O'Hara||0|0|0|0"));
    // The window is closed but the test still owns it, so the new number can be read after the
    // save.
    EXPECT_EQ(form->EstateId(), 9);
    EXPECT_FALSE(form->isVisible());
}

// The server refuses the save: its reason is shown, the window stays open and keeps the edits;
// saved again once the server takes it, nothing is lost.
TEST_F(EstatesWindow, ARefusedSaveKeepsTheWindowAndItsEdits)
{
    auto form = OpenEditor(2);
    // The refusal is tied to the address "Street 9", while the edit below types "Street 9 " with a
    // blank. It can match only if the text is trimmed before it is sent.
    fake().RefuseRow(QStringLiteral("Setup_Estates_Details"), QStringLiteral("Address"), QStringLiteral("Street 9"),
                     QStringLiteral("the estate is locked"));
    form->DataSet()->Edit();
    form->DataSet()->FieldByName(QStringLiteral("Address"))->SetAsString(QStringLiteral("Street 9 "));
    form->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
    EXPECT_EQ(messages, QStringList{QStringLiteral("Error: the estate is locked")});
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->DataSet()->FieldByName(QStringLiteral("Address"))->AsString(), QStringLiteral("Street 9"));
    // Element 5 is the address. The fake still has the old one, so the refused save wrote nothing.
    EXPECT_EQ(fake().Rows(QStringLiteral("Setup_Estates_Details")).first()[5], QStringLiteral("Street 2"));

    fake().ClearRefusals();
    // Saved again without typing anything: the new address can only come from the edits the window
    // kept.
    form->findChild<QAbstractButton *>(QStringLiteral("btnSave"))->click();
    EXPECT_EQ(fake().Rows(QStringLiteral("Setup_Estates_Details")).first()[5], QStringLiteral("Street 9"));
    EXPECT_FALSE(form->isVisible());
}

// The main form's command opens the list only with the "Open" right on the list's screen.
TEST_F(EstatesWindow, TheListOpensOnlyWithItsOpenRight)
{
    // The command below is run by its name, so the screens have to be registered first.
    RegisterMasterScreens();
    // The command creates the window itself and the test gets no pointer to it, so visible lists
    // are counted among the program's top-level windows.
    auto listsShown = [] {
        int shown = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            shown += qobject_cast<TSetupEstates *>(widget) && widget->isVisible() ? 1 : 0;
        return shown;
    };
    struct Case
    {
        const char *name;
        bool open;
        int shown;
    };
    // The refused case has to come first. A list opened by the granted case stays on screen and
    // would be counted in the other one.
    const Case cases[] = {{"refused", false, 0}, {"granted", true, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TzSecUsersFormPreviliges rights;
        rights.ScreenKey = QStringLiteral("Setup_Estates");
        rights.CanOperate = c.open;
        // Replaces the whole list, so this one entry is the only right the user has in the case.
        ScreenRights() = {rights};
        messages.clear();
        RunOpenProcedure(QStringLiteral("ShowSetupEstates"));
        EXPECT_EQ(listsShown(), c.shown);
        // A refusal says why.
        EXPECT_EQ(messages,
                  c.open ? QStringList() : QStringList{QStringLiteral("You do not have permission to do this task")});
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        // Closes the lists alone and leaves other top-level windows untouched.
        if (qobject_cast<TSetupEstates *>(widget))
            widget->close();
    }
    // Gone before the next test: a closed list still waiting for its deletion would follow that
    // test's saves with this test's server.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The join date comes from the calendar and is shown in the user's order of date parts; picking
// puts an opened estate into edit.
TEST_F(EstatesWindow, TheJoinDateIsPickedFromTheCalendar)
{
    auto form = OpenEditor(2);
    // The stored 20240201 is shown with the day first: 01/02/2024 is the first of February.
    EXPECT_EQ(form->JoinDateEdit()->text(), QStringLiteral("01/02/2024"));
    // The script picks 20240315 and confirms while the calendar is open, so the new date is
    // already in the field when the next line runs.
    form->JoinDateEdit()->Button()->click();
    EXPECT_EQ(dialogs.dialogs, 1);
    // The test never calls Edit(); taking the date over has to do that itself.
    EXPECT_EQ(form->DataSet()->State(), dsEdit);
    EXPECT_EQ(form->DataSet()->FieldByName(QStringLiteral("Joint_date"))->AsInteger(), 20240315);
    EXPECT_EQ(form->JoinDateEdit()->text(), QStringLiteral("15/03/2024"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
}

// Titles and text direction are checked on every run; pictures are written only when a folder is
// given.
TEST_F(EstatesWindow, ScreenshotsInBothLanguages)
{
    // Empty when the variable is not set, which skips the saving below.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    // The names the editor looks up, by table and name column.
    const QHash<QString, QString> names = {
        {QStringLiteral("Owners:Name_a"), QStringLiteral("أحمد")},
        {QStringLiteral("Owners:Name_e"), QStringLiteral("Ahmed")},
        {QStringLiteral("Areas:Name_a"), QStringLiteral("الجنوب")},
        {QStringLiteral("Areas:Name_e"), QStringLiteral("South")},
        {QStringLiteral("Lists:Name_a"), QStringLiteral("مؤجرة")},
        {QStringLiteral("Lists:Name_e"), QStringLiteral("Rented")},
        {QStringLiteral("Estate_Types:Name_a"), QStringLiteral("فيلا")},
    };
    // Takes the place of the echo, so that the pictures show real names. A table and column not
    // listed above give an empty name.
    calls().Answer = [&](const QString &method, const QJsonArray &params) {
        if (method != QStringLiteral("TMethodAdmin.DLookup"))
            return QJsonArray{true};
        return QJsonArray{
            names.value(LetterPairDecode(params[0].toString()) + u':' + LetterPairDecode(params[1].toString()))};
    };
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        // Set before both windows are built, since their titles and direction are expected in this
        // language.
        vhtest::AppLanguage language(arabic);
        auto list = OpenList();
        auto editor = OpenEditor(2);
        EXPECT_EQ(list->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
        EXPECT_EQ(list->windowTitle(), arabic ? QStringLiteral("بيانات العقارات") : QStringLiteral("Setup Estates"));
        EXPECT_EQ(editor->windowTitle(),
                  arabic ? QStringLiteral("تعريف  العقارات") : QStringLiteral("Setup Estate Details"));
        if (!shots.isEmpty()) {
            // Puts the language into the file name, so the second pass does not overwrite the
            // pictures of the first.
            const QString suffix = arabic ? QStringLiteral("ar") : QStringLiteral("en");
            EXPECT_TRUE(list->grab().save(QDir(shots).filePath(QStringLiteral("estates-list-%1.png").arg(suffix))));
            EXPECT_TRUE(
                editor->grab().save(QDir(shots).filePath(QStringLiteral("estates-details-%1.png").arg(suffix))));
        }
    }
}

} // namespace
