// The settings windows against the real server on both engines, driven offscreen as a user
// would: what each window saves is what a new session reads back (firm texts, footers,
// percentages), the footer and tax windows leave the firm rows as they were, a refusal of the
// server is shown with the window kept open, and a user without the right opens nothing.

#include "SettingsTestHost.h"

#include "client/Common_Client.h"
#include "client/Common_Types_Client.h"
#include "client/master/Master_Screens.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "widgets/Pellix11_Edits.h"

#include <QAbstractButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

class SettingsLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        RegisterStandardScreens();
        RegisterMasterScreens();
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        server = std::make_unique<TLiveServer>(GetParam());
        ASSERT_TRUE(server->error().isEmpty()) << server->error().toStdString();
    }

    void TearDown() override
    {
        host.area->closeAllSubWindows();
        server.reset();
        SetErrorDisplayHook(nullptr);
    }

    // A new session of the user, with the client's records emptied first so that everything
    // checked afterwards was read from the server.
    bool LoginAs(const QString &name, const QString &password)
    {
        server->Logout();
        SetupData = TAppSetupDataRec();
        FirmInfo = TFirmInfo();
        return server->Login(name, password);
    }
    bool LoginAdmin() { return LoginAs(TLiveServer::AdminName(), TLiveServer::AdminPassword()); }

    QWidget *Open(const char *procedure) { return host.Open(procedure); }

    // Types the texts into the window's edits and presses Ok; true when the window closed.
    bool TypeAndSave(const char *procedure, const QList<std::pair<const char *, QString>> &texts)
    {
        QWidget *form = Open(procedure);
        if (!form)
            return false;
        for (const auto &[edit, text] : texts)
            form->findChild<Tx11Edit *>(QString::fromLatin1(edit))->setText(text);
        form->findChild<QAbstractButton *>(QStringLiteral("BtnOk"))->click();
        return host.Closed();
    }

    QStringList Rows(int first, int last) const
    {
        return server->QueryRows(QStringLiteral("SELECT Setting_id, Setting_value FROM Settings WHERE Setting_id "
                                                "BETWEEN ? AND ? ORDER BY Setting_id"),
                                 {first, last});
    }

    std::unique_ptr<TLiveServer> server;
    vhtest::SettingsTestHost host;
    QStringList &messages = host.messages;
};

TEST_P(SettingsLive, WhatEachWindowSavesANewSessionReadsBack)
{
    ASSERT_TRUE(LoginAdmin());
    ASSERT_TRUE(TypeAndSave("ShowSettingsFirm",
                            {{"FirmName", QStringLiteral("مؤسسة النور")},
                             {"Address", QStringLiteral("O'Brien street 1")},
                             {"Phone", QStringLiteral("011-1")},
                             {"Fax", QStringLiteral("011-2")}}));
    const QStringList firmRows = Rows(7, 10);
    EXPECT_EQ(firmRows,
              (QStringList{QStringLiteral("7|مؤسسة النور"), QStringLiteral("8|011-2"), QStringLiteral("9|011-1"),
                           QStringLiteral("10|O'Brien street 1")}));

    ASSERT_TRUE(TypeAndSave("ShowSettingsVouchers",
                            {{"CreditsFooter1", QStringLiteral("Received with thanks")},
                             {"CreditsFooter5", QStringLiteral("قبض")},
                             {"DebitsFooter1", QStringLiteral("Paid")},
                             {"DebitsFooter5", QStringLiteral("صرف")}}));
    EXPECT_EQ(Rows(7, 10), firmRows);

    // The tax window's own firm texts are the Settings rows 100-103; a blank one keeps its text.
    ASSERT_TRUE(LoginAdmin());
    const QString defaultName = SetupData.FirmInfo.FirmName;
    ASSERT_TRUE(TypeAndSave("ShowSettingsTax",
                            {{"FirmName", QString()},
                             {"Phone", QStringLiteral("0555")},
                             {"txtTaxpercentage", QStringLiteral("15")},
                             {"txtTaxpercentage2", QStringLiteral("2,5")},
                             {"txtTaxbaladyPercent", QStringLiteral("1.25")},
                             {"xVatNumber", QStringLiteral("300000000000003")},
                             {"xCity", QStringLiteral("الرياض")},
                             {"DebitsFooter2", QStringLiteral("second line")}}));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(Rows(7, 10), firmRows);

    ASSERT_TRUE(LoginAdmin());
    EXPECT_EQ(FirmInfo.FirmName, QStringLiteral("مؤسسة النور"));
    EXPECT_EQ(FirmInfo.Address, QStringLiteral("O'Brien street 1"));
    EXPECT_EQ(FirmInfo.Phone, QStringLiteral("011-1"));
    EXPECT_EQ(FirmInfo.Fax, QStringLiteral("011-2"));
    EXPECT_EQ(FirmInfo.CRFooter.Footer1, QStringLiteral("Received with thanks"));
    EXPECT_EQ(FirmInfo.CRFooter.Footer2, QString());
    EXPECT_EQ(FirmInfo.CRFooter.Footer5, QStringLiteral("قبض"));
    EXPECT_EQ(FirmInfo.DebFoorer.Footer1, QStringLiteral("Paid"));
    EXPECT_EQ(FirmInfo.DebFoorer.Footer2, QStringLiteral("second line"));
    EXPECT_EQ(FirmInfo.DebFoorer.Footer5, QStringLiteral("صرف"));
    EXPECT_EQ(FirmInfo.Taxpercentage.toString(), QStringLiteral("15"));
    EXPECT_EQ(FirmInfo.Taxpercentage2.toString(), QStringLiteral("2.5"));
    EXPECT_EQ(FirmInfo.TaxbaladyPercent.toString(), QStringLiteral("1.25"));
    EXPECT_EQ(SetupData.FirmInfo.FirmName, defaultName);
    EXPECT_EQ(SetupData.FirmInfo.Phone, QStringLiteral("0555"));
    EXPECT_EQ(SetupData.VatNumber, QStringLiteral("300000000000003"));
    EXPECT_EQ(SetupData.City, QStringLiteral("الرياض"));
    // The rows the server's lease figures read the rates from.
    EXPECT_EQ(server->QueryRows(QStringLiteral("SELECT Setting_id, Setting_value FROM Settings "
                                               "WHERE Setting_id IN (248, 250, 251) ORDER BY Setting_id")),
              (QStringList{QStringLiteral("248|15"), QStringLiteral("250|2.5"), QStringLiteral("251|1.25")}));

    // The windows show what the new session read.
    QWidget *tax = Open("ShowSettingsTax");
    ASSERT_NE(tax, nullptr);
    EXPECT_EQ(tax->findChild<Tx11Edit *>(QStringLiteral("txtTaxpercentage2"))->text(), QStringLiteral("2.5"));
    EXPECT_EQ(tax->findChild<Tx11Edit *>(QStringLiteral("CreditsFooter1"))->text(),
              QStringLiteral("Received with thanks"));
    tax->findChild<QAbstractButton *>(QStringLiteral("BtnCancel"))->click();
}

// A text longer than the server's column is refused: the message is shown, the window stays open
// with what was typed, and the rows of the refused texts keep their values.
TEST_P(SettingsLive, ATextTheServerRefusesKeepsTheWindowOpen)
{
    ASSERT_TRUE(LoginAdmin());
    const QString tooLong(129, u'x');
    struct Case
    {
        const char *procedure;
        const char *edit;
        int firstRow, lastRow;
    };
    const Case cases[] = {
        {"ShowSettingsFirm", "Address", 7, 10},
        {"ShowSettingsVouchers", "DebitsFooter3", 11, 20},
        {"ShowSettingsTax", "FirmName", 100, 103},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.procedure);
        messages.clear();
        const QStringList before = Rows(c.firstRow, c.lastRow);
        QWidget *form = Open(c.procedure);
        ASSERT_NE(form, nullptr);
        auto *edit = form->findChild<Tx11Edit *>(QString::fromLatin1(c.edit));
        edit->setText(tooLong);
        form->findChild<QAbstractButton *>(QStringLiteral("BtnOk"))->click();
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(host.area->subWindowList().size(), 1);
        EXPECT_EQ(edit->text(), tooLong);
        EXPECT_EQ(Rows(c.firstRow, c.lastRow), before);
        form->findChild<QAbstractButton *>(QStringLiteral("BtnCancel"))->click();
        EXPECT_TRUE(host.Closed());
    }
}

TEST_P(SettingsLive, AUserWithoutTheRightOpensNothing)
{
    const int group = server->AddGroup(QStringLiteral("Clerks"), 0);
    server->AddUser(QStringLiteral("clerk"), QStringLiteral("c1"), group, 0,
                    {vhtest::ScreenRight(QStringLiteral("Settings_Tax"), false, false, false, false),
                     vhtest::ScreenRight(QStringLiteral("Settings_Vouchers"), false, false, false, false),
                     vhtest::ScreenRight(QStringLiteral("Settings_Firm"), true, false, false, false)});
    ASSERT_TRUE(LoginAs(QStringLiteral("clerk"), QStringLiteral("c1")));
    EXPECT_EQ(Open("ShowSettingsTax"), nullptr);
    EXPECT_EQ(Open("ShowSettingsVouchers"), nullptr);
    // Each refusal says why, in a message of its own.
    EXPECT_EQ(messages, QStringList(2, QStringLiteral("You do not have permission to do this task")));
    messages.clear();
    QWidget *firm = Open("ShowSettingsFirm");
    ASSERT_NE(firm, nullptr);
    firm->findChild<QAbstractButton *>(QStringLiteral("BtnCancel"))->click();
}

// A clerk granted only the tax window (its "Open", nothing of the firm and footer windows) saves
// it whole: its settings rows, the firm's texts and the footers it shows. Before, the server asked
// the firm and footer windows' rights for those, and the tax window could not be saved.
TEST_P(SettingsLive, AClerkWithOnlyTheTaxWindowSavesIt)
{
    const int group = server->AddGroup(QStringLiteral("Clerks"), 0);
    server->AddUser(QStringLiteral("taxes"), QStringLiteral("t1"), group, 0,
                    {vhtest::ScreenRight(QStringLiteral("Settings_Tax"), true, false, false, false),
                     vhtest::ScreenRight(QStringLiteral("Settings_Vouchers"), false, false, false, false),
                     vhtest::ScreenRight(QStringLiteral("Settings_Firm"), false, false, false, false)});
    ASSERT_TRUE(LoginAs(QStringLiteral("taxes"), QStringLiteral("t1")));
    QWidget *form = Open("ShowSettingsTax");
    ASSERT_NE(form, nullptr);
    for (const auto &[name, text] :
         {std::pair{"txtTaxpercentage", QStringLiteral("15")}, std::pair{"xCity", QStringLiteral("Jeddah")},
          std::pair{"DebitsFooter2", QStringLiteral("second line")}}) {
        auto *edit = form->findChild<Tx11Edit *>(QLatin1String(name));
        ASSERT_NE(edit, nullptr) << name;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    QTest::mouseClick(form->findChild<QAbstractButton *>(QStringLiteral("BtnOk")), Qt::LeftButton);
    EXPECT_TRUE(host.Closed());
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();

    ASSERT_TRUE(LoginAdmin());
    EXPECT_EQ(FirmInfo.Taxpercentage.toString(), QStringLiteral("15"));
    EXPECT_EQ(SetupData.City, QStringLiteral("Jeddah"));
    EXPECT_EQ(FirmInfo.DebFoorer.Footer2, QStringLiteral("second line"));
}

INSTANTIATE_TEST_SUITE_P(Engines, SettingsLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
