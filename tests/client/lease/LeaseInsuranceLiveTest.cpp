// Refunding a lease's insurance from the lease editor and from the leases list, against the real
// server on both engines: "Outlay Insur" proposes what the lease holds, and once all of it is
// refunded the window that issued the refund shows nothing held and refuses a second refund
// before any dialog opens. With VH_SCREENSHOT_DIR set, both windows are saved there after the
// refund.

#include "client/lease/Lease_Details.h"
#include "client/lease/Leases_List.h"
#include "tests/client/voucher/LeaseVoucherSteps.h"

#include "client/master/Master_Print.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Voucher_Texts.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace leasevouchertest;
using vhtest::TLiveServer;

// Refunds two seeded leases through two windows, once per engine. A click on "Outlay Insur" runs a
// modal dialog, and the answer member handles it from inside that click: it notes the text or the
// proposed amount, then saves or closes, so the test can check everything as soon as the click
// returns. The messages, proposed and saveNext members carry what happened between that handler
// and the test body and must be reset before the second window. Each refund is checked both in the
// server's Vouchers table and in the lease figures the window shows.
class LeaseInsuranceLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        // Errors raised while a window works go through ShowError, so a message box it opens ends
        // up in messages and fails the checks that expect none.
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing below runs
        // against a server that did not start or log in.
        ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
        ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
        // Lease 1 holds 2000 of insurance, lease 2 holds 1000, both collected in cash by the
        // administrator (user 2), whose insurance box holds the 3000.
        const QStringList seed = {
            "INSERT INTO Estates (Estate_id, Section) VALUES (1, 'North')",
            "INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (1, 1, 1)",
            "INSERT INTO Units (Unit_Id, Estate_ID, Status) VALUES (2, 1, 1)",
            "INSERT INTO Tenants (Tenant_id, Name_a, Name_e, Is_active) VALUES (7, 'سالم', 'Salem', 1)",
            "INSERT INTO Lease (Lease_ID, Trans_Date, Estate_id, Unit_id, Tenant_id, Date_in, Date_Out, Rental_Val, "
            "Ins_Val, InsuranceCredits, InsuranceDebits, Checked_Out) "
            "VALUES (1, 20260101, 1, 1, 7, 20260101, 20261231, 12000, 2000, 2000, 0, 0)",
            "INSERT INTO Lease (Lease_ID, Trans_Date, Estate_id, Unit_id, Tenant_id, Date_in, Date_Out, Rental_Val, "
            "Ins_Val, InsuranceCredits, InsuranceDebits, Checked_Out) "
            "VALUES (2, 20260101, 1, 2, 7, 20260101, 20261231, 9000, 1000, 1000, 0, 0)",
            "INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, Lease_ID, Tenant_id, "
            "Pay_method, User_id, Debits, Credits) VALUES (1, 5, 20260105, 900, 1, 7, 0, 2, 0, 2000)",
            "INSERT INTO Vouchers (Voucher_id, Voucher_type, Voucher_date, Voucher_time, Lease_ID, Tenant_id, "
            "Pay_method, User_id, Debits, Credits) VALUES (2, 5, 20260105, 900, 2, 7, 0, 2, 0, 1000)",
        };
        // Run in list order: the estate, units and tenant exist before the leases and vouchers
        // that name them.
        for (const QString &statement : seed)
            server.QueryRows(statement);
        // A saved voucher prints itself: the refund's layouts are there, and the printout goes
        // nowhere.
        QDir().mkpath(AppPaths().ReportsPath);
        // The file name is appended directly, so ReportsPath has to end with a separator.
        // QFile::copy does not overwrite: a layout already present stays as it is.
        for (const QString &file : {QStringLiteral("9.fr3"), QStringLiteral("e9.fr3")})
            QFile::copy(QStringLiteral(VH_SOURCE_DIR "/Reports/") + file, AppPaths().ReportsPath + file);
        SetMasterReportOutput([](TReport &) {});
    }
    void TearDown() override
    {
        // Both hooks are set through free functions, not held by the fixture, so they are cleared
        // here to keep them from reaching later tests.
        SetMasterReportOutput(nullptr);
        SetErrorDisplayHook(nullptr);
    }

    // Counts refund vouchers (type 6) in the database itself, independently of any window. The
    // seeded vouchers are type 5, so a lease starts at 0. An empty result also gives 0, because
    // value(0) returns an empty string when there is no row.
    int Refunds(int lease)
    {
        return server
            .QueryRows(QStringLiteral("SELECT COUNT(*) FROM Vouchers WHERE Voucher_type = 6 AND Lease_ID = ?"), {lease})
            .value(0)
            .toInt();
    }

    void Shot(QWidget &window, const char *name)
    {
        const QString folder = qEnvironmentVariable("VH_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // The engine is part of the name, as in "lease-editor-after-refund-sqlite.png", so the
        // second engine's run does not overwrite the pictures of the first.
        const QString engine = GetParam() == DbEngine::Sqlite ? QStringLiteral("sqlite") : QStringLiteral("postgres");
        EXPECT_TRUE(
            window.grab().save(QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), engine))));
    }

    // Declared before the other members, so it is destroyed last, after the handler and the lists
    // the handler fills.
    TLiveServer server{GetParam()};
    QStringList messages;
    QList<Money> proposed; // the refund each voucher dialog proposed
    // The first voucher dialog of each window saves what it proposes; a later one is only closed.
    bool saveNext = true;
    // Tells the dialogs apart by type: a message box is noted and confirmed, a voucher dialog is
    // noted and then saved or rejected. Declared last, so it is destroyed before the members it
    // writes to.
    vhtest::ModalAnswer<QDialog> answer{[this](QDialog *dialog) {
        if (auto *box = qobject_cast<TPellix11FormMsg *>(dialog)) {
            messages << box->InfoLabel()->text();
            box->OkButton()->click();
        } else if (auto *voucher = qobject_cast<TLeaseVoucherDialog *>(dialog)) {
            // The proposed amount can be read only once the dialog's data is open. A failed
            // assertion here leaves this handler, not the test.
            ASSERT_TRUE(vhtest::WaitUntil([&] { return voucher->Data()->Active(); }));
            // Noted before the choice between saving and rejecting, so an unwanted second dialog
            // still raises proposed.size() even though it saves nothing.
            proposed << voucher->Data()->FieldByName(QStringLiteral("Debits"))->AsCurrency();
            if (saveNext)
                Click(*voucher, "btnSave");
            else
                voucher->reject();
            saveNext = false;
        }
    }};
};

// What is still to be refunded on the current row: lease 1 starts at 2000 - 0 = 2000, and a full
// refund has to bring it to 0.
Money Held(TDataSet &lease)
{
    return lease.FieldByName(QStringLiteral("InsuranceCredits"))->AsCurrency()
        - lease.FieldByName(QStringLiteral("InsuranceDebits"))->AsCurrency();
}

TEST_P(LeaseInsuranceLive, AfterAFullRefundNothingIsHeldAndOutlayInsurRefuses)
{
    vhtest::AppLanguage english(false);
    {
        SCOPED_TRACE("the lease editor");
        TLeaseDetails editor(1);
        editor.show();
        // Opening the lease may finish after show(), so the test waits for it; on failure the
        // collected messages say why.
        ASSERT_TRUE(vhtest::WaitUntil([&] { return editor.Lease()->Active(); })) << messages.join(u'\n').toStdString();
        EXPECT_EQ(Held(*editor.Lease()), M("2000"));
        Click(editor, "btnOutlayInsur");
        EXPECT_EQ(proposed, QList<Money>{M("2000")});
        EXPECT_EQ(messages, QStringList());
        // One voucher in the table proves the save reached the server; the next check is about the
        // window's own copy of the lease.
        EXPECT_EQ(Refunds(1), 1);
        EXPECT_EQ(Held(*editor.Lease()), Money()) << "the editor reads the lease again after the dialog";
        Shot(editor, "lease-editor-after-refund");
        // saveNext is false by now, so a dialog opened by mistake would be rejected, and it would
        // show up as a second entry in proposed.
        Click(editor, "btnOutlayInsur");
        EXPECT_EQ(messages, QStringList{NoInsuranceText()});
        EXPECT_EQ(proposed.size(), 1) << "no second dialog";
        EXPECT_EQ(Refunds(1), 1);
    }
    // Puts the shared state back to its start. Without it the list's 1000 would follow the
    // editor's 2000 in proposed, and the handler would reject the list's refund instead of saving
    // it.
    proposed.clear();
    messages.clear();
    saveNext = true;
    {
        SCOPED_TRACE("the leases list");
        TLeasesList list;
        list.show();
        ASSERT_TRUE(vhtest::WaitUntil([&] { return list.Leases()->Active(); })) << messages.join(u'\n').toStdString();
        // The button acts on the current row, so lease 2 has to be made current first; lease 1 was
        // emptied by the editor above.
        ASSERT_TRUE(list.Leases()->Locate(QStringLiteral("Lease_ID"), 2));
        EXPECT_EQ(Held(*list.Leases()), M("1000"));
        Click(list, "btnOutlayInsur");
        EXPECT_EQ(proposed, QList<Money>{M("1000")});
        EXPECT_EQ(messages, QStringList());
        EXPECT_EQ(Refunds(2), 1);
        // This has to hold for the next check to mean anything: lease 1 also holds 0 by now, so a
        // cursor that jumped to it would pass the amount check unnoticed.
        EXPECT_EQ(list.Leases()->FieldByName(QStringLiteral("Lease_ID"))->AsInteger(), 2) << "the row stays current";
        EXPECT_EQ(Held(*list.Leases()), Money()) << "the list reads the leases again after the dialog";
        Shot(list, "leases-list-after-refund");
        Click(list, "btnOutlayInsur");
        EXPECT_EQ(messages, QStringList{NoInsuranceText()});
        EXPECT_EQ(proposed.size(), 1) << "no second dialog";
        EXPECT_EQ(Refunds(2), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LeaseInsuranceLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
