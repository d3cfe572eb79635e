#pragma once

// The voucher types (Vouchers.Voucher_type) and the kinds they fall into, one home for the
// server's books and the client's lists alike: a rule that tests a type in code and a statement
// that lists types in SQL both take them from the sets here.
//
//   0 rent collection, 1 rent outlay, 2 adjustment, 3 cash deposit, 4 cash draw: rent;
//   5 insurance collection, 6 insurance refund, 7 insurance deposit, 8 insurance draw: insurance;
//   9 cheque draw, 10 credit card draw.

#include <QString>

#include <initializer_list>

enum TVoucherType : int {
    vtRentCollect = 0,
    vtRentOutlay = 1,
    vtAdjustment = 2,
    vtCashDeposit = 3,
    vtCashDraw = 4,
    vtInsuranceCollect = 5,
    vtInsuranceRefund = 6,
    vtInsuranceDeposit = 7,
    vtInsuranceDraw = 8,
    vtChequeDraw = 9,
    vtCardDraw = 10,
};

// A set of voucher types (0-31).
class TVoucherTypes
{
public:
    constexpr TVoucherTypes(std::initializer_list<int> types)
    {
        for (const int type : types)
            m_bits |= 1u << type;
    }

    constexpr bool contains(int type) const { return type >= 0 && type < 32 && ((m_bits >> type) & 1u) != 0; }
    constexpr TVoucherTypes operator|(TVoucherTypes other) const { return TVoucherTypes(m_bits | other.m_bits); }
    constexpr TVoucherTypes without(int type) const { return TVoucherTypes(m_bits & ~(1u << type)); }
    // The types in rising order, "0,1,3,4": a statement's IN list.
    QString sqlList() const;

private:
    constexpr explicit TVoucherTypes(unsigned bits) : m_bits(bits) {}
    unsigned m_bits = 0;
};

// The rent vouchers (they move the tenant's ledger and the lease's credits) and the insurance
// vouchers (the lease's insurance).
inline constexpr TVoucherTypes kRentVoucherTypes{vtRentCollect, vtRentOutlay, vtAdjustment, vtCashDeposit, vtCashDraw};
inline constexpr TVoucherTypes kInsuranceVoucherTypes{vtInsuranceCollect, vtInsuranceRefund, vtInsuranceDeposit,
                                                      vtInsuranceDraw};
// The rent vouchers that move money in a box: all but the adjustment.
inline constexpr TVoucherTypes kRentMoneyVoucherTypes = kRentVoucherTypes.without(vtAdjustment);
// What a lease holds of insurance: its collections less its refunds.
inline constexpr TVoucherTypes kLeaseInsuranceVoucherTypes{vtInsuranceCollect, vtInsuranceRefund};
// The rent cash book's vouchers: the rent money with the cheque and card draws.
inline constexpr TVoucherTypes kRentBookVoucherTypes = kRentMoneyVoucherTypes | TVoucherTypes{vtChequeDraw, vtCardDraw};

bool IsRentVoucher(int type);
bool IsInsuranceVoucher(int type);
// A rent voucher paid in cash (pay method 0) that moves the rent cash ledger: not the adjustment.
bool IsCashRentVoucher(int type, int payMethod);
