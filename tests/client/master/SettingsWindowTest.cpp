// The firm, voucher-footer and tax settings windows offscreen against a fake server: what each
// shows, what Ok sends and in which order, the blank edit that keeps its text, a percentage that
// is refused, the compliance switch, the rights, and the refusals of the server, after which the
// window stays open with what was typed. With VH_SCREENSHOT_DIR set, every page of each window is
// saved there in both languages.

#include "SettingsTestHost.h"

#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/master/Master_Screens.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "support/ClientTestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_CheckButtons.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// These names serve both to make the fake server refuse a method and to find its calls in the
// record.
const QString kSaveFirm = QStringLiteral("TUserSecurity.SaveFirmInfo");
const QString kGetFooters = QStringLiteral("TUserSecurity.GetVoucherFooter");
const QString kSaveFooters = QStringLiteral("TUserSecurity.SaveVoucherFooter");

// The ten lines are all different, so a footer shown in the wrong edit is noticed: 1 to 5 belong
// to credits and 6 to 10 to debits, which makes "server footer 7" the text of DebitsFooter2.
QStringList ServerFooters()
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << QStringLiteral("server footer %1").arg(i);
    return lines;
}

// Connects the client to a fake server that records the calls, answers them and keeps the Settings
// rows in memory. A test names the methods to refuse in Refused, drives a window through host,
// then compares the recorded calls, the stored rows and the client's FirmInfo and SetupData.
class SettingsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The rights are shared by the whole process, so they are put aside here and restored in
        // TearDown. The list is left empty, and the tests that set no right of their own rely on
        // the windows opening with it.
        m_savedRights = ScreenRights();
        ScreenRights().clear();
        // Routes errors into a message box, which host answers with Ok and whose text it adds to
        // messages. That is how the tests see a refusal of the server.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        RegisterMasterScreens();
        // The columns stand in the order id, name, value, and Stored reads them by position: 0 for
        // the id and 2 for the value.
        TFieldDefs fields;
        fields.Add(QStringLiteral("Setting_id"), ftInteger, 0, true).ProviderFlags |= pfInKey;
        fields.Add(QStringLiteral("Setting_name"), ftString, 100);
        fields.Add(QStringLiteral("Setting_value"), ftMemo);
        server.Link().Fake.SetTable(QStringLiteral("Settingdb"), fields);
        // Set before connecting, so that calls made while connecting are answered too. The method
        // is looked up in Refused at each call, so a test can change the set between two commands.
        calls().Answer = [this](const QString &method, const QJsonArray &) { return answer(method); };
        ASSERT_TRUE(DM().ConnectToServer());
    }
    void TearDown() override
    {
        // The windows go first, while the error hook and the rights they ran with are still in
        // place.
        host.area->closeAllSubWindows();
        SetErrorDisplayHook(nullptr);
        ScreenRights() = m_savedRights;
    }

    QJsonArray answer(const QString &method)
    {
        if (Refused.contains(method))
            throw Exception(QStringLiteral("refused by the server"));
        if (method == kGetFooters) {
            // The footer answer starts with a null, so footer line n is at index n and the array
            // has eleven elements.
            QJsonArray lines{QJsonValue()};
            for (const QString &line : ServerFooters())
                lines.append(line);
            return lines;
        }
        // Every other method is answered with a single true, which the windows take as success.
        return QJsonArray{true};
    }

    QWidget *Open(const char *procedure) { return host.Open(procedure); }
    // The name must be that of an edit in the window: findChild gives nullptr for an unknown one,
    // and Type uses the result directly.
    static Tx11Edit *Edit(QWidget *form, const QString &name) { return form->findChild<Tx11Edit *>(name); }
    static void Type(QWidget *form, const QString &name, const QString &text) { Edit(form, name)->setText(text); }
    static void Press(QWidget *form, const char *button)
    {
        form->findChild<QAbstractButton *>(QString::fromLatin1(button))->click();
    }
    // Only compares addresses and does not look into the form, so it may also be asked about a
    // window that has already been destroyed.
    bool IsOpen(QWidget *form) const
    {
        for (QMdiSubWindow *frame : host.area->subWindowList()) {
            if (frame->widget() == form)
                return true;
        }
        return false;
    }
    bool Closed() const { return host.Closed(); }

    // The parameters of the last call of the method, without the user name.
    QStringList Sent(const QString &method)
    {
        // The list is emptied at each matching call, so the texts of the last one remain. A method
        // that was not called gives an empty list, and a parameter that is not a string gives an
        // empty text.
        QStringList texts;
        for (const auto &call : server.Link().Recorder.Calls) {
            if (call.Method == method) {
                texts.clear();
                for (int i = 1; i < call.Params.size(); ++i)
                    texts << call.Params.at(i).toString();
            }
        }
        return texts;
    }

    // The stored Settings value of the row.
    QString Stored(int id)
    {
        for (const QVariantList &row : server.Link().Fake.Rows(QStringLiteral("Settingdb"))) {
            if (row.at(0).toInt() == id)
                return row.at(2).toString();
        }
        // A marker instead of an empty text, so that a missing row is not mistaken for a row with
        // an empty value.
        return QStringLiteral("<none>");
    }

    vhtest::RecordingCaller &calls() { return server.Link().Recorder; }

    // Replaces the whole list by this one right, so nothing granted for an earlier case carries
    // over. CanOperate is the flag that decides whether the window opens.
    static void SetOpenRight(const char *key, bool open)
    {
        TzSecUsersFormPreviliges right;
        right.ScreenKey = QString::fromLatin1(key);
        right.CanOperate = open;
        ScreenRights() = {right};
    }

    // Members are destroyed in the reverse of this order. The host comes after the server and the
    // client's setup, so its windows are gone before the things they use.
    vhtest::TraceLogScope folder;
    vhtest::ClientSetupScope setup;
    vhtest::FakeServerScope server;
    QSet<QString> Refused;
    vhtest::SettingsTestHost host;
    QStringList &messages = host.messages;

private:
    QList<TzSecUsersFormPreviliges> m_savedRights;
};

// Without the Open right nothing opens and nothing is asked of the server; the permission message
// says why (before, nothing at all was said, while the side bar named the screen).
TEST_F(SettingsWindow, WithoutTheOpenRightNothingOpens)
{
    const std::pair<const char *, const char *> cases[] = {
        {"ShowSettingsFirm", "Settings_Firm"},
        {"ShowSettingsVouchers", "Settings_Vouchers"},
        {"ShowSettingsTax", "Settings_Tax"},
    };
    for (const auto &[procedure, key] : cases) {
        SCOPED_TRACE(procedure);
        SetOpenRight(key, false);
        // Connecting has made calls of its own; they are dropped so that the check below sees only
        // what the refused command asked for.
        calls().Calls.clear();
        messages.clear();
        EXPECT_EQ(Open(procedure), nullptr);
        EXPECT_TRUE(calls().Calls.isEmpty());
        EXPECT_EQ(messages, QStringList{QStringLiteral("You do not have permission to do this task")});
        messages.clear();
        // The same command with the right granted opens the window, which shows that the missing
        // right alone was the reason for the refusal.
        SetOpenRight(key, true);
        QWidget *form = Open(procedure);
        ASSERT_NE(form, nullptr);
        // The form's parent is its frame in the window area, and the frame carries the position.
        // The voucher window has a place of its own; the other two share one.
        EXPECT_EQ(form->parentWidget()->pos(),
                  std::string(procedure) == "ShowSettingsVouchers" ? QPoint(98, 50) : QPoint(37, 90));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        EXPECT_EQ(form->minimumSize(), form->maximumSize());
        Press(form, "BtnCancel");
        EXPECT_TRUE(Closed());
    }
    EXPECT_TRUE(messages.isEmpty());
    // The record was emptied at the start of each case, so this covers the last one, the tax
    // window: neither opening it nor Cancel sends a save.
    EXPECT_EQ(calls().Methods().count(kSaveFirm) + calls().Methods().count(kSaveFooters), 0);
}

// The firm screen shows FirmInfo's texts; a blank edit keeps its text; Ok sends the server's
// order (name, fax, phone, address) and closes.
TEST_F(SettingsWindow, TheFirmScreenKeepsBlankTextsAndSendsTheServersOrder)
{
    // Four different texts, so that two mixed-up fields cannot go unnoticed.
    FirmInfo.FirmName = QStringLiteral("Old firm");
    FirmInfo.Address = QStringLiteral("Old street");
    FirmInfo.Phone = QStringLiteral("111");
    FirmInfo.Fax = QStringLiteral("222");
    QWidget *form = Open("ShowSettingsFirm");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Firm information"));
    EXPECT_EQ(Edit(form, "FirmName")->text(), QStringLiteral("Old firm"));
    EXPECT_EQ(Edit(form, "Fax")->text(), QStringLiteral("222"));
    // Spaces alone count as blank just as an empty edit does, so both the name and the address
    // keep their old texts.
    Type(form, "FirmName", QStringLiteral("  "));
    Type(form, "Phone", QStringLiteral("333"));
    Type(form, "Address", QString());
    Press(form, "BtnOk");
    EXPECT_TRUE(Closed());
    // Only the phone was really changed: the name and the address are the old ones, and the fax
    // was not touched. The fax goes second here, although the edits are listed as name, address,
    // phone, fax.
    EXPECT_EQ(Sent(kSaveFirm), (QStringList{"Old firm", "222", "333", "Old street"}));
    EXPECT_EQ(FirmInfo.Phone, QStringLiteral("333"));
    EXPECT_EQ(FirmInfo.FirmName, QStringLiteral("Old firm"));
    EXPECT_TRUE(messages.isEmpty());
}

// The footer screen shows the server's footers, sends all ten lines (empty ones too) and keeps
// them in FirmInfo for printed vouchers; a second command while it is open does nothing.
TEST_F(SettingsWindow, TheFooterScreenReadsAndSendsAllTenLines)
{
    QWidget *form = Open("ShowSettingsVouchers");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Vouchers settings"));
    EXPECT_EQ(FirmInfo.DebFoorer.Footer5, QStringLiteral("server footer 10"));
    EXPECT_EQ(Edit(form, "CreditsFooter1")->text(), QStringLiteral("server footer 1"));
    EXPECT_EQ(Edit(form, "DebitsFooter1")->text(), QStringLiteral("server footer 6"));
    // Open compares the number of windows before and after the command, so nullptr together with a
    // count of one means that no second window was made.
    EXPECT_EQ(Open("ShowSettingsVouchers"), nullptr);
    EXPECT_EQ(host.area->subWindowList().size(), 1);

    Type(form, "CreditsFooter2", QString());
    Type(form, "DebitsFooter5", QStringLiteral("تذييل"));
    Press(form, "BtnOk");
    EXPECT_TRUE(Closed());
    // The expected list starts from what the server gave, so the eight untouched lines must come
    // back unchanged. CreditsFooter2 is index 1 and DebitsFooter5 is index 9.
    QStringList expected = ServerFooters();
    expected[1] = QString();
    expected[9] = QStringLiteral("تذييل");
    EXPECT_EQ(Sent(kSaveFooters), expected);
    EXPECT_EQ(FirmInfo.CRFooter.Footer2, QString());
    EXPECT_EQ(FirmInfo.DebFoorer.Footer5, QStringLiteral("تذييل"));
    EXPECT_TRUE(messages.isEmpty());
}

// Footers that cannot be read open no window that could blank them, and FirmInfo keeps its own.
TEST_F(SettingsWindow, FootersThatCannotBeReadOpenNothing)
{
    Refused.insert(kGetFooters);
    // Had the reading gone through, this would have become "server footer 1".
    FirmInfo.CRFooter.Footer1 = QStringLiteral("kept");
    // The tax window shows the footers as well and sends them back on Ok, so it depends on reading
    // them just as the voucher window does.
    for (const char *procedure : {"ShowSettingsVouchers", "ShowSettingsTax"}) {
        SCOPED_TRACE(procedure);
        messages.clear();
        EXPECT_EQ(Open(procedure), nullptr);
        EXPECT_EQ(messages, QStringList{QStringLiteral("refused by the server")});
        EXPECT_EQ(FirmInfo.CRFooter.Footer1, QStringLiteral("kept"));
    }
    EXPECT_FALSE(calls().Methods().contains(kSaveFooters));
}

// A save the server refuses is shown; the window stays open with what was typed.
TEST_F(SettingsWindow, ARefusedSaveIsShownAndTheWindowKeepsWhatWasTyped)
{
    struct Case
    {
        const char *procedure;
        QString refused;
        const char *edit;
    };
    // The tax window appears twice because it saves in two server calls. With the footers refused
    // it stops at the first; with the firm texts refused the footers have already been accepted.
    const Case cases[] = {
        {"ShowSettingsFirm", kSaveFirm, "FirmName"},
        {"ShowSettingsVouchers", kSaveFooters, "CreditsFooter3"},
        {"ShowSettingsTax", kSaveFooters, "xVatNumber"},
        {"ShowSettingsTax", kSaveFirm, "Address"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.procedure << " " << c.refused.toStdString());
        // Replaces the set of the previous case. Reading the footers is not refused, so the
        // windows still open and only the save fails.
        Refused = {c.refused};
        messages.clear();
        FirmInfo.FirmName = QStringLiteral("Before");
        QWidget *form = Open(c.procedure);
        ASSERT_NE(form, nullptr);
        Type(form, QString::fromLatin1(c.edit), QStringLiteral("typed text"));
        Press(form, "BtnOk");
        EXPECT_EQ(messages, QStringList{QStringLiteral("refused by the server")});
        EXPECT_TRUE(IsOpen(form));
        EXPECT_EQ(Edit(form, QString::fromLatin1(c.edit))->text(), QStringLiteral("typed text"));
        // In the first case the typed text is the firm name itself, so this fails if FirmInfo is
        // changed before the server has accepted the save.
        EXPECT_EQ(FirmInfo.FirmName, QStringLiteral("Before"));
        // The footers FirmInfo holds are the ones the server has.
        const bool footersRead = std::string(c.procedure) != "ShowSettingsFirm";
        // In the voucher case the edit of this very footer holds "typed text", yet FirmInfo must
        // still hold "server footer 3". The firm window does not read the footers, so there the
        // line is still empty.
        EXPECT_EQ(FirmInfo.CRFooter.Footer3, footersRead ? QStringLiteral("server footer 3") : QString());
        Press(form, "BtnCancel");
        EXPECT_TRUE(Closed());
        // Footers read by one case would otherwise still be in FirmInfo for the next.
        FirmInfo = TFirmInfo();
    }
}

// A percentage that is no number from 0 to 100 is refused with the edit's name, nothing is sent
// and the window keeps the text; "2,5" then saves as 2.5.
TEST_F(SettingsWindow, ABadPercentageIsRefusedAndNothingSaved)
{
    struct Case
    {
        const char *edit;
        const char *typed;
        const char *message;
    };
    // One kind of bad input for each edit: letters, a negative number and one above 100. Each
    // message ends with the label of its own edit, so a refusal that blames the wrong edit fails.
    const Case cases[] = {
        {"txtTaxpercentage", "abc", "The percentage must be a number from 0 to 100: Value Added  Tax  percentage"},
        {"txtTaxbaladyPercent", "-1", "The percentage must be a number from 0 to 100: Municipality fee  percentage"},
        {"txtTaxpercentage2", "101", "The percentage must be a number from 0 to 100: Tourism fee"},
    };
    // One window serves all the cases, which works because a refusal leaves it open.
    QWidget *form = Open("ShowSettingsTax");
    ASSERT_NE(form, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.edit);
        messages.clear();
        // Opening the window has asked for the footers, and that call must not count as something
        // sent by Ok.
        calls().Calls.clear();
        Type(form, QString::fromLatin1(c.edit), QString::fromLatin1(c.typed));
        Press(form, "BtnOk");
        EXPECT_EQ(messages, QStringList{QString::fromLatin1(c.message)});
        EXPECT_TRUE(IsOpen(form));
        EXPECT_EQ(Edit(form, QString::fromLatin1(c.edit))->text(), QString::fromLatin1(c.typed));
        EXPECT_TRUE(calls().Calls.isEmpty());
        // Puts an acceptable number back; otherwise "abc" would still be in the first edit when
        // the second is tested and could be what is refused.
        Type(form, QString::fromLatin1(c.edit), QStringLiteral("0"));
    }
    Type(form, "txtTaxpercentage", QStringLiteral("2,5"));
    // A blank percentage is read as zero, so the save goes through and row 251 gets "0", not an
    // empty text.
    Type(form, "txtTaxbaladyPercent", QString());
    Press(form, "BtnOk");
    EXPECT_TRUE(Closed());
    EXPECT_EQ(FirmInfo.Taxpercentage.toString(), QStringLiteral("2.5"));
    // The row holds the number with a point, whatever separator was typed, so it does not depend
    // on the user's way of writing it.
    EXPECT_EQ(Stored(248), QStringLiteral("2.5"));
    EXPECT_EQ(Stored(251), QStringLiteral("0"));
}

// Ok on the tax screen: the footers, then the firm screen's texts of FirmInfo, then the Settings
// rows with this screen's values; a blank firm edit keeps SetupData's text.
TEST_F(SettingsWindow, TheTaxScreenSavesInOrderAndKeepsBlankFirmTexts)
{
    // There are two sets of firm texts. FirmInfo belongs to the firm window, while the firm edits
    // of the tax window show and change those in SetupData. The two get different values here so
    // that a mix-up shows.
    FirmInfo.FirmName = QStringLiteral("Firm screen name");
    FirmInfo.Fax = QStringLiteral("fax");
    QWidget *form = Open("ShowSettingsTax");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Tax Setting"));
    // The first load made the rows with their defaults.
    const QString defaultName = SetupData.FirmInfo.FirmName;
    // The default has to be taken after the window was opened, since that is when the rows are
    // loaded.
    EXPECT_EQ(Edit(form, "FirmName")->text(), defaultName);
    EXPECT_EQ(Edit(form, "txtTaxpercentage")->text(), QStringLiteral("0"));
    EXPECT_EQ(Edit(form, "DebitsFooter2")->text(), QStringLiteral("server footer 7"));

    Type(form, "FirmName", QString());
    Type(form, "Phone", QStringLiteral("0555"));
    Type(form, "txtTaxpercentage", QStringLiteral("15"));
    Type(form, "txtTaxpercentage2", QStringLiteral("2.5"));
    Type(form, "xVatNumber", QStringLiteral("300000000000003"));
    Type(form, "xCity", QStringLiteral("الرياض"));
    Type(form, "txtIDno", QStringLiteral("1010"));
    Type(form, "CreditsFooter1", QStringLiteral("new footer"));
    form->findChild<Tx11CheckBox *>(QStringLiteral("ChUseZakateRestriction"))->click();
    // Leaves only the calls made by Ok, so their order can be compared below.
    calls().Calls.clear();
    Press(form, "BtnOk");
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(messages.isEmpty());

    QStringList order = calls().Methods();
    // Other calls may come between these three, and only the order of the three matters. The last
    // is the write of the Settings rows. A save sent twice would also fail the comparison.
    order.removeIf([](const QString &method) {
        return method != kSaveFooters && method != kSaveFirm
            && method != QLatin1String("TMethodAdmin.SetProviderSQLEncr");
    });
    EXPECT_EQ(order, (QStringList{kSaveFooters, kSaveFirm, QStringLiteral("TMethodAdmin.SetProviderSQLEncr")}));
    // These are the texts of FirmInfo, not those typed here. Phone and address are empty because
    // the test gave FirmInfo none; the typed "0555" goes to row 102 instead.
    EXPECT_EQ(Sent(kSaveFirm), (QStringList{"Firm screen name", "fax", "", ""}));
    // value(0) gives an empty text when nothing was sent, so the check fails instead of reading
    // past the end of the list.
    EXPECT_EQ(Sent(kSaveFooters).value(0), QStringLiteral("new footer"));
    // Row 100 shows that the blank name kept its default, and row 251 that a rate nobody touched
    // is stored as zero. A ticked box is stored as the text "True".
    const std::pair<int, QString> rows[] = {
        {100, defaultName},
        {102, QStringLiteral("0555")},
        {248, QStringLiteral("15")},
        {250, QStringLiteral("2.5")},
        {251, QStringLiteral("0")},
        {252, QStringLiteral("True")},
        {253, QStringLiteral("300000000000003")},
        {258, QStringLiteral("الرياض")},
    };
    for (const auto &[id, value] : rows) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Stored(id), value);
    }
    EXPECT_EQ(SetupData.idNo, QStringLiteral("1010"));
    EXPECT_EQ(FirmInfo.Taxpercentage.toString(), QStringLiteral("15"));
    EXPECT_EQ(FirmInfo.CRFooter.Footer1, QStringLiteral("new footer"));
}

// Once saved ticked, the compliance switch shows ticked and cannot be cleared.
TEST_F(SettingsWindow, TheComplianceSwitchCannotBeClearedOnceSaved)
{
    // The order of the passes matters: the first ticks the box and saves, and the second opens the
    // window on what the first one stored. Nothing is reset between them.
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        QWidget *form = Open("ShowSettingsTax");
        ASSERT_NE(form, nullptr);
        auto *box = form->findChild<Tx11CheckBox *>(QStringLiteral("ChUseZakateRestriction"));
        EXPECT_EQ(box->Checked(), saved);
        EXPECT_EQ(box->isEnabled(), !saved);
        if (!saved)
            box->click();
        Press(form, "BtnOk");
        EXPECT_TRUE(Closed());
        // In the second pass the box is left alone and only Ok is pressed, so this also shows that
        // saving again does not turn the switch off.
        EXPECT_EQ(Stored(252), QStringLiteral("True"));
    }
}

TEST_F(SettingsWindow, ScreenshotsOfEveryPageInBothLanguages)
{
    // Without the variable no picture is written, but the windows are still opened in both
    // languages and their titles, reading direction and pages are gone through.
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    FirmInfo.FirmName = QStringLiteral("مؤسسة الأمل العقارية");
    FirmInfo.Address = QStringLiteral("Riyadh, Olaya street 12");
    struct Case
    {
        const char *procedure;
        const char *shot;
        const char *title_e;
        const char *title_a;
    };
    const Case cases[] = {
        {"ShowSettingsFirm", "settings-firm", "Firm information", "بيانات المنشأة"},
        {"ShowSettingsVouchers", "settings-vouchers", "Vouchers settings", "إعدادات السندات"},
        {"ShowSettingsTax", "settings-tax", "Tax Setting", "اعدادات الضريبة"},
    };
    for (const bool arabic : {false, true}) {
        // Set before the windows of this pass are opened and kept until the last of them is
        // closed, because their texts and direction depend on it.
        vhtest::AppLanguage language(arabic);
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.shot << (arabic ? " ar" : " en"));
            QWidget *form = Open(c.procedure);
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->windowTitle(), QString::fromUtf8(arabic ? c.title_a : c.title_e));
            EXPECT_EQ(form->layoutDirection(), arabic ? Qt::RightToLeft : Qt::LeftToRight);
            auto *pages = form->findChild<Tx11PageControl *>();
            // A window without a page control counts as a single page, so the loop below still
            // runs once for it.
            const int count = pages ? pages->count() : 1;
            for (int page = 0; page < count; ++page) {
                if (pages)
                    pages->setCurrentIndex(page);
                if (!shots.isEmpty()) {
                    // Only a window with pages gets a page number, counted from 1: the second page
                    // of the tax window in Arabic would be settings-tax-2-ar.png, and a firm
                    // window without pages settings-firm-en.png.
                    const QString name = QStringLiteral("%1%2-%3.png")
                                             .arg(QLatin1String(c.shot),
                                                  pages ? QStringLiteral("-%1").arg(page + 1) : QString(),
                                                  arabic ? QStringLiteral("ar") : QStringLiteral("en"));
                    // The parent is the window's frame, so the picture includes the title bar.
                    // Saving fails, and the test with it, when the folder does not exist.
                    EXPECT_TRUE(form->parentWidget()->grab().save(QDir(shots).filePath(name)));
                }
            }
            Press(form, "BtnCancel");
            EXPECT_TRUE(Closed());
        }
    }
}

} // namespace
