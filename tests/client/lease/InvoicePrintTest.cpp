// The layout file each printout chooses: the Arabic flag decides, whatever the interface
// language; the simplified flag only changes the lease invoice.

#include "client/lease/Invoice_Sql.h"
#include "support/WindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Compares the layout name InvoiceReportFile returns with a table of invoice kinds and flags, and
// runs the whole table once under each interface direction. Both passes expect the same names, so
// a result that followed the screen language instead of the arabic argument would fail in one of
// them. The name field is used for the failure trace and takes no part in the choice.
struct FileCase
{
    const char *name;
    TInvoiceKind kind;
    bool arabic;
    bool simple;
    const char *file;
};

TEST(InvoicePrintFiles, TheFlagsChooseTheLayout)
{
    // Letter case matters in the comparison: the English lease layouts start with a capital E, the
    // other English ones with a small e.
    const FileCase cases[] = {
        {"lease, simplified, English", TInvoiceKind::Lease, false, true, "EsimpleInvoice.fr3"},
        {"lease, simplified, Arabic", TInvoiceKind::Lease, true, true, "simpleInvoice.fr3"},
        {"lease, full, English", TInvoiceKind::Lease, false, false, "EInvoice.fr3"},
        {"lease, full, Arabic", TInvoiceKind::Lease, true, false, "Invoice.fr3"},
        {"damage, English", TInvoiceKind::Damage, false, false, "eDamage.fr3"},
        {"damage, Arabic, simplified ignored", TInvoiceKind::Damage, true, true, "Damage.fr3"},
        {"maintenance, English", TInvoiceKind::Maintenance, false, true, "eMaint.fr3"},
        {"maintenance, Arabic", TInvoiceKind::Maintenance, true, false, "Maint.fr3"},
        {"service, English, simplified ignored", TInvoiceKind::Service, false, true, "eService.fr3"},
        {"service, Arabic", TInvoiceKind::Service, true, false, "Service.fr3"},
        {"contract, English", TInvoiceKind::Contract, false, true, "eContract.fr3"},
        {"contract, Arabic", TInvoiceKind::Contract, true, false, "Contract.fr3"},
    };
    for (const bool rightToLeft : {false, true}) {
        vhtest::AppLanguage language(rightToLeft);
        for (const FileCase &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (rightToLeft ? " (Arabic screens)" : " (English screens)"));
            EXPECT_EQ(InvoiceReportFile(c.kind, c.arabic, c.simple), QLatin1String(c.file));
        }
    }
}

} // namespace
