#pragma once

// The steps the lease voucher dialog tests share: clicking an enabled button by name, showing a
// dialog until its voucher is loaded, and amounts written as text.

#include "client/voucher/Lease_Voucher_Dialog.h"

#include "core/Money.h"
#include "data/ClientDataSet.h"
#include "support/TestSupport.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace leasevouchertest {

inline Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

inline void Click(QWidget &form, const char *button)
{
    auto *found = form.findChild<QAbstractButton *>(QLatin1String(button));
    ASSERT_NE(found, nullptr) << button;
    ASSERT_TRUE(found->isEnabled()) << button;
    found->click();
}

inline bool OpenShown(TLeaseVoucherDialog &dialog)
{
    dialog.show();
    return vhtest::WaitUntil([&] { return dialog.Data()->Active(); });
}

} // namespace leasevouchertest
