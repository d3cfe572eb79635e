/*
 * Tests a voucher type against the header's bit sets, and writes a set out as text for SQL.
 */
#include "core/Voucher_Kinds.h"

#include <QStringList>

QString TVoucherTypes::sqlList() const
{
    QStringList types;
    for (int type = 0; type < 32; ++type) {
        if (contains(type))
            types.append(QString::number(type));
    }
    return types.join(u',');
}

bool IsRentVoucher(int type)
{
    return kRentVoucherTypes.contains(type);
}

bool IsInsuranceVoucher(int type)
{
    return kInsuranceVoucherTypes.contains(type);
}

bool IsCashRentVoucher(int type, int payMethod)
{
    // Type 2 gives false even with pay method 0.
    return payMethod == 0 && kRentMoneyVoucherTypes.contains(type);
}
