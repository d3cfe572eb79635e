// The daily log's refusal line keeps every part as it was written: a user or table name holding
// "%1" or "%4" must not take the place of a later part, nor be replaced by one.

#include "server/security/Method_Rights.h"

#include <gtest/gtest.h>

namespace {

TEST(MethodRights, ARefusalLineKeepsNamesHoldingPercentSigns)
{
    const struct
    {
        const char *what;
        const char *user;
        int id;
        const char *reason;
        const char *line;
    } cases[] = {
        {"Edit Lists", "clerk", 7, "it needs Setup_list_Form: Edit",
         "Refused Edit Lists to user clerk (7): it needs Setup_list_Form: Edit"},
        {"Edit Lists", "a%4b", 7, "never allowed", "Refused Edit Lists to user a%4b (7): never allowed"},
        {"Edit Lists", "%1%2%3", 12, "it needs CanEditPerm",
         "Refused Edit Lists to user %1%2%3 (12): it needs CanEditPerm"},
        {"Add T%5", "%", 3, "100% refused", "Refused Add T%5 to user % (3): 100% refused"},
        {"TMethodAdmin.DeleteVoucher", "مدير %4", 2, "it needs Voucher_Collect: Delete",
         "Refused TMethodAdmin.DeleteVoucher to user مدير %4 (2): it needs Voucher_Collect: Delete"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        EXPECT_EQ(
            RefusalLogLine(QString::fromUtf8(c.what), QString::fromUtf8(c.user), c.id, QString::fromUtf8(c.reason)),
            QString::fromUtf8(c.line));
    }
}

} // namespace
