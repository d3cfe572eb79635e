// The owners' windows against the real server on both engines: an owner added through the list
// and its detail window (numbered by the server when its number was taken meanwhile), edited,
// deleted, an owner an estate names kept with the server's refusal shown, a user without the
// Delete right refused, and the list printed to PDF in both languages. With VH_SCREENSHOT_DIR
// set, the PDFs and their first pages as PNG are saved there.

#include "client/Server_Calls.h"
#include "client/master/Master_Print.h"
#include "client/master/Setup_Owners.h"
#include "client/master/Setup_Owners_Details.h"
#include "core/Common_Types_Setup.h"
#include "core/Pellix11.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "support/ClientTestSupport.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

class OwnersLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        QDir().mkpath(AppPaths().ReportsPath);
        for (const char *name : {"OwnerList.fr3", "eOwnerList.fr3"})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + QLatin1String(name),
                        AppPaths().ReportsPath + QLatin1String(name));
    }
    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == SetupOwnersDetailsKey)
                window->close();
        }
        QCoreApplication::processEvents();
        SetMasterReportOutput(nullptr);
        SetErrorDisplayHook(nullptr);
    }

    std::unique_ptr<TSetupOwners> OpenList()
    {
        auto form = std::make_unique<TSetupOwners>();
        form->show();
        EXPECT_TRUE(vhtest::WaitUntil([&] { return form->DataSet()->Active(); }));
        return form;
    }

    // The detail window the list's Add opened.
    static TSetupOwnersDetails *OpenedDetail()
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *detail = qobject_cast<TSetupOwnersDetails *>(window);
            if (detail && detail->isVisible() && detail->DataSet()->State() == dsInsert)
                return detail;
        }
        return nullptr;
    }

    static void Click(QWidget &form, const char *name)
    {
        auto *button = form.findChild<QAbstractButton *>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        button->click();
    }

    static void Set(TClientDataSet *data, const char *field, const QString &value)
    {
        data->FieldByName(QLatin1String(field))->SetAsString(value);
    }

    QStringList owners() const
    {
        return server.QueryRows(
            QStringLiteral("SELECT Owner_Id, Name_a, Name_e, Phone_1 FROM Owners ORDER BY Owner_Id"));
    }

    QStringList takeMessages()
    {
        QCoreApplication::processEvents();
        return std::exchange(messages, {});
    }

    TLiveServer server{GetParam()};
    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

TEST_P(OwnersLive, AdministratorAddsEditsAndDeletesOwners)
{
    vhtest::AppLanguage english(false);
    auto list = OpenList();
    EXPECT_EQ(list->DataSet()->RecordCount(), 0);

    // Add: the detail window starts with the next number; the Arabic name serves for both.
    Click(*list, "btnAdd");
    TSetupOwnersDetails *detail = OpenedDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->DataSet()->FieldByName(QStringLiteral("Owner_Id"))->AsInteger(), 1);
    Set(detail->DataSet(), "Name_a", QStringLiteral("سالم"));
    Set(detail->DataSet(), "Phone_1", QStringLiteral("0501"));
    Click(*detail, "btnSave");
    EXPECT_EQ(owners(), QStringList{QStringLiteral("1|سالم|سالم|0501")});
    // The open list shows the owner just saved, without a Refresh.
    EXPECT_TRUE(vhtest::WaitUntil([&] { return list->DataSet()->RecordCount() == 1; }));

    // A second owner whose number another workstation took meanwhile gets the next free one,
    // and the window shows it.
    Click(*list, "btnAdd");
    detail = OpenedDetail();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->DataSet()->FieldByName(QStringLiteral("Owner_Id"))->AsInteger(), 2);
    ASSERT_TRUE(
        ServerExec(QStringLiteral("Insert into Owners (Owner_Id, Name_a, Name_e) values (2, 'خالد', 'Khaled')")));
    Set(detail->DataSet(), "Name_e", QStringLiteral("O'Hara"));
    Click(*detail, "btnSave");
    EXPECT_EQ(detail->DataSet()->FieldByName(QStringLiteral("Owner_Id"))->AsInteger(), 3);
    EXPECT_EQ(owners(),
              (QStringList{QStringLiteral("1|سالم|سالم|0501"), QStringLiteral("2|خالد|Khaled|<null>"),
                           QStringLiteral("3|O'Hara|O'Hara|<null>")}));

    // Edit an owner in its own window.
    TSetupOwnersDetails edit(1);
    edit.show();
    ASSERT_TRUE(vhtest::WaitUntil([&] { return edit.DataSet()->Active(); }));
    edit.DataSet()->Edit();
    Set(edit.DataSet(), "Name_e", QStringLiteral("Salem"));
    Click(edit, "btnSave");
    EXPECT_EQ(owners().first(), QStringLiteral("1|سالم|Salem|0501"));
    EXPECT_TRUE(vhtest::WaitUntil([&] {
        return list->DataSet()->RecordCount() == 3 && list->DataSet()->Locate(QStringLiteral("Owner_Id"), 1)
            && list->DataSet()->FieldByName(QStringLiteral("Name_e"))->AsString() == QLatin1String("Salem");
    }));

    // The list shows them all after Refresh; an owner no estate names is deleted.
    Click(*list, "btnRefresh");
    EXPECT_EQ(list->DataSet()->RecordCount(), 3);
    ASSERT_TRUE(list->DataSet()->Locate(QStringLiteral("Owner_Id"), 3));
    Click(*list, "btnDelete");
    EXPECT_EQ(owners().size(), 2);
    EXPECT_EQ(list->DataSet()->RecordCount(), 2);

    // An owner an estate names stays, with the server's refusal.
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Estates (Estate_id, Owner_id) values (1, 2)")));
    ASSERT_TRUE(list->DataSet()->Locate(QStringLiteral("Owner_Id"), 2));
    Click(*list, "btnDelete");
    EXPECT_EQ(takeMessages(),
              QStringList{
                  QStringLiteral("Error: you can not delete this record beacause it has been used by another data.")});
    EXPECT_EQ(owners().size(), 2);
    EXPECT_TRUE(list->DataSet()->Locate(QStringLiteral("Owner_Id"), 2));
    EXPECT_EQ(list->DataSet()->RecordCount(), 2);
}

// A user whose group may not delete owners is refused before anything is sent.
TEST_P(OwnersLive, AUserWithoutTheDeleteRightIsRefused)
{
    ASSERT_TRUE(
        ServerExec(QStringLiteral("Insert into Owners (Owner_Id, Name_a, Name_e) values (1, 'سالم', 'Salem')")));
    const int group = server.AddGroup(QStringLiteral("Clerks"), 0);
    server.AddUser(QStringLiteral("mona"), QStringLiteral("pw"), group, 0,
                   {vhtest::ScreenRight(SetupOwnersKey, true, true, true, false)});
    server.Logout();
    ASSERT_TRUE(server.Login(QStringLiteral("mona"), QStringLiteral("pw")));
    vhtest::AppLanguage arabic(true);
    auto list = OpenList();
    ASSERT_EQ(list->DataSet()->RecordCount(), 1);
    Click(*list, "btnDelete");
    EXPECT_EQ(takeMessages(), QStringList{QStringLiteral("ليس لديك الصلاحية لعمل هذه الوظيفة")});
    EXPECT_EQ(owners(), QStringList{QStringLiteral("1|سالم|Salem|<null>")});
}

TEST_P(OwnersLive, ListIsPrintedToPdfInBothLanguages)
{
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Owners (Owner_Id, Name_a, Name_e, Is_active, Phone_1) values "
                                          "(1, 'سالم', 'Salem', 1, '0501')")));
    ASSERT_TRUE(ServerExec(QStringLiteral("Insert into Owners (Owner_Id, Name_a, Name_e, Is_active, Phone_1) values "
                                          "(2, 'خالد', 'Khaled', 0, '0502')")));
    QTemporaryDir scratch;
    const QString shots = qEnvironmentVariable("VH_SCREENSHOT_DIR");
    // Rendered in the look of the installed program.
    vhtest::InstalledLookScope look;
    const QString folder = shots.isEmpty() ? scratch.path() : shots;
    const QString engine = GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
    for (bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "Arabic" : "English");
        vhtest::AppLanguage language(arabic);
        auto list = OpenList();
        ASSERT_EQ(list->DataSet()->RecordCount(), 2);
        const QString pdf = QDir(folder).filePath(
            QStringLiteral("owner-list-live-%1-%2.pdf").arg(arabic ? "ar" : "en", engine));
        QFile::remove(pdf);
        ASSERT_TRUE(PrintMasterListToPdf(*list->DataSet(), OwnerListReport, pdf));
        EXPECT_GT(QFileInfo(pdf).size(), 1000);
        if (!shots.isEmpty()) {
            SetMasterReportOutput([&](TReport &report) {
                EXPECT_TRUE(
                    report.PageImage(0, 70).save(QString(pdf).replace(QStringLiteral(".pdf"), QStringLiteral(".png"))));
            });
            Click(*list, "btnPrint");
        }
        EXPECT_TRUE(takeMessages().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, OwnersLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
