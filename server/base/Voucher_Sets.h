#pragma once

// The sets of vouchers the cash boxes and the cash-box figures count: one pay method and the
// voucher types that count in it (vouchers flagged Deleted never count).
//
// The four boxes a save may not take below zero (the rent cash, the insurance cash, the rent
// cheque and the rent card box) each keep a running balance per user (Cash_box_totals) and the
// net of each day per user (Cash_box_days), so that a box's balance on a day is read without
// summing its history: the total less the days after it.

#include "core/Voucher_Kinds.h"

#include <QString>
#include <QStringList>

class TSqlDialect;

struct TVoucherSet
{
    int payMethod;
    TVoucherTypes types;
    int box = -1; // the set's running balance in Cash_box_days and Cash_box_totals; -1: none
};

// The rent cash box, the rent cheque and card figures, the insurance box under each pay method.
inline constexpr TVoucherSet kRentCash{0, kRentMoneyVoucherTypes, 0};
inline constexpr TVoucherSet kRentCheque{1, kRentMoneyVoucherTypes | TVoucherTypes{vtChequeDraw}, 2};
inline constexpr TVoucherSet kRentCard{2, kRentMoneyVoucherTypes | TVoucherTypes{vtCardDraw}, 3};
inline constexpr TVoucherSet kInsuranceCash{0, kInsuranceVoucherTypes, 1};
inline constexpr TVoucherSet kInsuranceCheque{1, kInsuranceVoucherTypes};
inline constexpr TVoucherSet kInsuranceCard{2, kInsuranceVoucherTypes};

// The sets with a running balance.
inline constexpr const TVoucherSet *kBoxSets[] = {&kRentCash, &kInsuranceCash, &kRentCheque, &kRentCard};

// "Pay_method = <n> AND Deleted = 0 AND Voucher_type IN (<types>)": the vouchers of the set that
// count.
QString VoucherSetCondition(const TVoucherSet &set);

// True when a voucher of that type and pay method, not flagged Deleted, counts in the set.
bool CountsInSet(const TVoucherSet &set, int type, int payMethod);

// The statements that fill a running-balance table (Cash_box_days or Cash_box_totals, empty) from
// the vouchers, in the dialect's engine; none for any other table.
QStringList CashBoxFillSql(const TSqlDialect &dialect, const QString &table);
