// Every list window's grid titles show whole at the window's opening size, in each language: no
// column's section is narrower than its title (as the header draws it, blanks included) with the
// title's margins. The transfer lists' "From User " and "To User" titles were cut in Arabic: their
// sections were measured without the title's closing blank, which the header then drew.

#include "client/admin/Setup_List.h"
#include "client/lease/Charges_List.h"
#include "client/lease/Leases_List.h"
#include "client/master/Setup_Estate_Classification.h"
#include "client/master/Setup_Estates.h"
#include "client/master/Setup_Owners.h"
#include "client/master/Setup_Tenants.h"
#include "client/master/Setup_Units.h"
#include "client/master/Sponsers_List.h"
#include "client/voucher/Cash_Books.h"
#include "client/voucher/Cash_Books_Rules.h"
#include "client/voucher/Cash_Transfer.h"
#include "client/voucher/Cash_Transfer_Rules.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "support/ClientTestSupport.h"
#include "support/WindowTestSupport.h"
#include "widgets/DBGridBase.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct ListCase
{
    const char *name;
    std::function<QWidget *()> make;
};

const ListCase kLists[] = {
    {"leases", [] { return new TLeasesList; }},
    {"damages", [] { return new TDamagesList; }},
    {"maintenance", [] { return new TMaintenanceList; }},
    {"owners", [] { return new TSetupOwners; }},
    {"tenants", [] { return new TSetupTenants; }},
    {"estates", [] { return new TSetupEstates; }},
    {"units", [] { return new TSetupUnits; }},
    {"sponsors", [] { return new TSponserslist; }},
    {"estate types", [] { return new TSetupEstateClassification; }},
    {"program lists", [] { return new TSetupList; }},
    {"cash book", [] { return new TCashBook(RentCashBook()); }},
    {"insurance book", [] { return new TCashBook(InsuranceCashBook()); }},
    {"cash transfers", [] { return new TCashTransferList(RentCashTransfer()); }},
    {"insurance transfers", [] { return new TCashTransferList(InsuranceCashTransfer()); }},
};

TEST(ListTitles, EveryTitleShowsWholeAtTheOpeningSizeInEachLanguage)
{
    vhtest::InstalledLookScope look;
    for (const bool arabic : {true, false}) {
        vhtest::AppLanguage language(arabic);
        for (const ListCase &list : kLists) {
            SCOPED_TRACE(std::string(list.name) + (arabic ? " in Arabic" : " in English"));
            std::unique_ptr<QWidget> window(list.make());
            const QList<TxDBGridBase *> grids = window->findChildren<TxDBGridBase *>();
            ASSERT_FALSE(grids.isEmpty());
            for (TxDBGridBase *grid : grids) {
                // The grid's sections come with its fields: a data set of the columns' fields
                // without rows stands for the one the window reads from the server.
                TClientDataSet empty;
                for (int i = 0; i < grid->ColumnCount(); ++i) {
                    const QString &field = grid->Column(i)->FieldName();
                    if (!field.isEmpty() && empty.FieldDefs().IndexOf(field) < 0)
                        empty.FieldDefs().Add(field, ftString, 50);
                }
                empty.CreateDataSet();
                TDataSource source(&empty);
                TDataSource *own = grid->DataSource();
                grid->SetDataSource(&source);
                for (int i = 0; i < grid->ColumnCount(); ++i) {
                    const TxGridColumn *column = grid->Column(i);
                    // A column that shares out the grid's width is sized once the window shows.
                    if (!column->Visible() || column->AutoSize())
                        continue;
                    const QString title = grid->TitleText(*column);
                    const QFontMetrics metrics(column->Title().Font);
                    int needed = 0;
                    for (const QString &line : title.split(u'\n'))
                        needed = std::max(needed, metrics.horizontalAdvance(line));
                    // The header draws a title 3 pixels in from each side of its section.
                    EXPECT_LE(needed + 6, grid->horizontalHeader()->sectionSize(i)) << title.toStdString();
                }
                grid->SetDataSource(own);
            }
        }
    }
}

} // namespace
