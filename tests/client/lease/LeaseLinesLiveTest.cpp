// The services tab against the real server on both engines: a lease and its unit's earlier lease
// are inserted, service rows are added, edited and deleted through the tab's buttons in a bare
// window, a damage and a maintenance row are deleted from their tabs, and after each change the
// server's recomputed lease equals a recomputation made here from the rows; a refused row
// reaches neither the table nor the lease.

#include "client/lease/Lease_Lines.h"
#include "client/lease/Lease_Lines_Charges.h"
#include "client/lease/Lease_Lines_Services.h"

#include "client/Common_Client.h"
#include "client/Server_Calls.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "support/DbTestDatabase.h"
#include "support/LiveServerFixture.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using vhtest::TLiveServer;

constexpr int kLease = 2;
constexpr int kUnit = 5;
constexpr int kDateIn = 20260101;

Money M(const QString &text)
{
    return Money::fromString(text);
}

// The lease's figures as the server stored them: rent with tax and total cost.
struct TLeaseFigures
{
    Money rentWithTax, totalCost;
    bool operator==(const TLeaseFigures &) const = default;
};

void PrintTo(const TLeaseFigures &f, std::ostream *os)
{
    *os << f.rentWithTax.toString().toStdString() << " / " << f.totalCost.toString().toStdString();
}

class LeaseLinesLive : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override
    {
        SetErrorDisplayHook([](const QString &text) { ShowError(text); });
    }
    void TearDown() override { SetErrorDisplayHook(nullptr); }

    // Leases, their lines and the settings are written only through the applies that post them:
    // the fixture goes to the database directly.
    void Exec(TLiveServer &server, const QString &sql) { server.QueryRows(sql); }

    TLeaseFigures Stored(TLiveServer &server)
    {
        const QStringList row = server.QueryRows(
            QStringLiteral("SELECT Rental_Total_A_Tax, Total_Cost FROM Lease WHERE Lease_ID = %1").arg(kLease));
        if (row.size() != 1)
            return {};
        return {M(row[0].section(u'|', 0, 0)), M(row[0].section(u'|', 1, 1))};
    }

    // The figures worked out here: the rent with 15% VAT, and each service, damage and
    // maintenance row's quantity times its cost with the VAT of one unit (half to the even digit).
    TLeaseFigures Expected(TLiveServer &server)
    {
        const Money rent = M(QStringLiteral("1000"));
        const Money rentWithTax = rent + Money::mulDiv(rent, Money(15), 100);
        Money total = rentWithTax;
        for (const char *table : {"Bills_c", "Damages", "Mantenance"}) {
            for (const QString &row : server.QueryRows(QStringLiteral("SELECT Qty, Cost FROM %1 WHERE Lease_ID = %2")
                                                           .arg(QLatin1String(table))
                                                           .arg(kLease))) {
                const Money qty = M(row.section(u'|', 0, 0));
                const Money cost = M(row.section(u'|', 1, 1));
                total += qty * (cost + Money::mulDiv(cost, Money(15), 100));
            }
        }
        return {rentWithTax, total};
    }

    QStringList TakeMessages() { return std::exchange(messages, {}); }

    QStringList messages;
    vhtest::ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
};

void Click(QWidget &parent, const char *name)
{
    auto *button = parent.findChild<QAbstractButton *>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(button->isEnabled()) << name;
    button->click();
}

void SetRow(TClientDataSet &db, int service, const char *qty, const char *cost)
{
    db.FieldByName(QStringLiteral("Service_id"))->SetAsInteger(service);
    db.FieldByName(QStringLiteral("Qty"))->SetAsCurrency(M(QLatin1String(qty)));
    db.FieldByName(QStringLiteral("Cost"))->SetAsCurrency(M(QLatin1String(cost)));
}

TEST_P(LeaseLinesLive, ServicesAddedEditedAndDeletedRecomputeTheLease)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    Exec(server, QStringLiteral("Delete from Settings Where Setting_id In (248, 250, 251)"));
    Exec(server, QStringLiteral("Insert into Settings (Setting_id, Setting_value) values (248, '15')"));
    FirmInfo.Taxpercentage = Money(15);
    Exec(server, QStringLiteral("Insert into Tenants (Tenant_id, Name_a, Name_e) values (1, 'سالم', 'Salem')"));
    // Last year's lease of the unit, with its services numbered 1 and 2 on the unit.
    Exec(server,
         QStringLiteral("Insert into Lease (Lease_ID, Trans_Date, Unit_id, Tenant_id, Rental_Val, Date_in, Date_Out) "
                        "values (1, 20250101, %1, 1, 900, 20250101, 20251231)")
             .arg(kUnit));
    for (int row : {1, 2})
        Exec(server,
             QStringLiteral("Insert into Bills_c (Unit_ID, Lease_ID, Row_id, Service_id, Service_date, Qty, Cost) "
                            "values (%1, 1, %2, 1, 20250301, 1, 50)")
                 .arg(kUnit)
                 .arg(row));
    Exec(server,
         QStringLiteral("Insert into Lease (Lease_ID, Trans_Date, Unit_id, Tenant_id, Rental_Val, Date_in, Date_Out) "
                        "values (%1, %2, %3, 1, 1000, %2, 20261231)")
             .arg(kLease)
             .arg(kDateIn)
             .arg(kUnit));

    // A damage and a maintenance row the detail windows saved.
    Exec(server,
         QStringLiteral("Insert into Damages (Unit_ID, Damage_id, Lease_ID, Damage_date, Qty, Cost) "
                        "values (%1, 1, %2, 20260201, 2, 75)")
             .arg(kUnit)
             .arg(kLease));
    Exec(server,
         QStringLiteral("Insert into Mantenance (Unit_ID, Mantain_id, Lease_ID, Mantain_date, Qty, Cost) "
                        "values (%1, 1, %2, 20260301, 1, 120.5)")
             .arg(kUnit)
             .arg(kLease));

    QWidget window;
    auto *lines = new TLeaseLines(&window);
    (new QVBoxLayout(&window))->addWidget(lines);
    window.resize(900, 320);
    window.show();
    lines->LoadLeaseLines(kLease, kUnit);
    TLeaseServicesTab &tab = *lines->ServicesTab();
    TClientDataSet &db = *tab.Services();
    ASSERT_TRUE(db.Active());
    EXPECT_EQ(db.RecordCount(), 0);

    // Two services of the expense types a new database holds (5 electricity, 6 water): the first
    // takes the unit's next number, as its earlier lease holds 1 and 2.
    Click(tab, "btnServicesAdd");
    EXPECT_EQ(db.FieldByName(QStringLiteral("Row_id"))->AsInteger(), 3);
    SetRow(db, 5, "2", "100");
    EXPECT_EQ(db.FieldByName(QStringLiteral("ServiceNameA"))->AsString(), QStringLiteral("كهرباء"));
    Click(tab, "btnServicesSave");
    Click(tab, "btnServicesAdd");
    SetRow(db, 6, "1", "33.33");
    Click(tab, "btnServicesSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Row_id, Service_id, CAST(Added_Tax_amount * 10000 AS INTEGER) "
                                              "FROM Bills_c WHERE Lease_ID = %1 ORDER BY Row_id")
                                   .arg(kLease)),
              (QStringList{QStringLiteral("3|5|150000"), QStringLiteral("4|6|49995")}));
    EXPECT_EQ(Stored(server), Expected(server));
    // 1150 + 230 + 38.3295, with the damage's 172.5 and the maintenance's 138.575.
    EXPECT_EQ(Stored(server).totalCost, M(QStringLiteral("1729.4045")));

    // The first one's quantity goes to 3.
    ASSERT_TRUE(db.Locate(QStringLiteral("Row_id"), 3));
    db.Edit();
    db.FieldByName(QStringLiteral("Qty"))->SetAsCurrency(Money(3));
    Click(tab, "btnServicesSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(Stored(server), Expected(server));
    EXPECT_EQ(Stored(server).totalCost, M(QStringLiteral("1844.4045")));

    // A service dated before the lease is refused and reaches neither the table nor the lease.
    Click(tab, "btnServicesAdd");
    SetRow(db, 6, "1", "10");
    db.FieldByName(QStringLiteral("Service_date"))->SetAsInteger(20251231);
    Click(tab, "btnServicesSave");
    EXPECT_EQ(
        TakeMessages(),
        QStringList{QStringLiteral("Illegal service date: 31/12/2025 is before the lease's start date 01/01/2026.")});
    Click(tab, "btnServicesCancel");
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT COUNT(*) FROM Bills_c WHERE Lease_ID = %1").arg(kLease)),
              QStringList{QStringLiteral("2")});

    // The second one goes.
    ASSERT_TRUE(db.Locate(QStringLiteral("Row_id"), 4));
    Click(tab, "btnServicesDelete");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Row_id FROM Bills_c WHERE Lease_ID = %1").arg(kLease)),
              QStringList{QStringLiteral("3")});
    EXPECT_EQ(Stored(server), Expected(server));
    EXPECT_EQ(Stored(server).totalCost, M(QStringLiteral("1806.075")));
    // The earlier lease's rows are untouched.
    EXPECT_EQ(server.QueryRows(QStringLiteral("SELECT Row_id FROM Bills_c WHERE Lease_ID = 1 ORDER BY Row_id")),
              (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    // The damage and the maintenance row go from their tabs, each followed by the recomputation.
    const struct
    {
        TLeaseChargesTab *tab;
        const char *button;
        const char *total;
    } charges[] = {
        {lines->DamagesTab(), "btnDamagesDelete", "1633.575"},
        {lines->MaintenanceTab(), "btnMaintenanceDelete", "1495"},
    };
    for (const auto &c : charges) {
        SCOPED_TRACE(c.button);
        ASSERT_EQ(c.tab->Rows()->RecordCount(), 1);
        Click(*c.tab, c.button);
        EXPECT_TRUE(TakeMessages().isEmpty());
        EXPECT_EQ(c.tab->Rows()->RecordCount(), 0);
        EXPECT_EQ(Stored(server), Expected(server));
        EXPECT_EQ(Stored(server).totalCost, M(QLatin1String(c.total)));
    }
}

// Leases may run to 31/12/2099, but the Hijri twin of a day from about December 2077 on has a
// year past 1500, which the date rule refused ("Invalid date value."): a service on the lease's
// last day could not be saved.
TEST_P(LeaseLinesLive, AServiceOnTheLastDayOf2099IsSavedWithItsHijriTwin)
{
    TLiveServer server(GetParam());
    ASSERT_TRUE(server.error().isEmpty()) << server.error().toStdString();
    ASSERT_TRUE(server.Login(TLiveServer::AdminName(), TLiveServer::AdminPassword()));
    Exec(server, QStringLiteral("Insert into Tenants (Tenant_id, Name_a, Name_e) values (1, 'سالم', 'Salem')"));
    Exec(server,
         QStringLiteral("Insert into Lease (Lease_ID, Trans_Date, Unit_id, Tenant_id, Rental_Val, Date_in, Date_Out) "
                        "values (%1, %2, %3, 1, 1000, %2, 20991231)")
             .arg(kLease)
             .arg(kDateIn)
             .arg(kUnit));
    QWidget window;
    auto *lines = new TLeaseLines(&window);
    (new QVBoxLayout(&window))->addWidget(lines);
    window.show();
    lines->LoadLeaseLines(kLease, kUnit);
    TLeaseServicesTab &tab = *lines->ServicesTab();
    TClientDataSet &db = *tab.Services();
    ASSERT_TRUE(db.Active());

    Click(tab, "btnServicesAdd");
    SetRow(db, 5, "1", "10");
    db.FieldByName(QStringLiteral("Service_date"))->SetAsInteger(20991231);
    Click(tab, "btnServicesSave");
    EXPECT_TRUE(TakeMessages().isEmpty());
    EXPECT_EQ(server.QueryRows(
                  QStringLiteral("SELECT Service_date, Service_dateH FROM Bills_c WHERE Lease_ID = %1").arg(kLease)),
              QStringList{QStringLiteral("20991231|15231019")});
}

INSTANTIATE_TEST_SUITE_P(Engines, LeaseLinesLive, ::testing::Values(DbEngine::Sqlite, DbEngine::Postgres),
                         vhtest::EngineName);

} // namespace
