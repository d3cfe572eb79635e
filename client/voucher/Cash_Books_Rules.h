#pragma once

// What the two daily cash books are made of, without their windows: each book's member table
// (its form, screen key, voucher types, providers, report, the keys and reprints of its types and
// the server methods of its balances), the day's SQL, the users menu's query, the balance panel's
// figures and the deletion's confirmation text.

#include "core/Money.h"

#include <QList>
#include <QString>

class TDataSet;
class TMethodAdminClient;

// One pay method's figures of a book: the balance before the day, the day's credits and debits.
struct TBookFigures
{
    Money previous;
    Money credits;
    Money debits;

    Money current() const { return previous + credits - debits; }
    TBookFigures operator+(const TBookFigures &other) const
    {
        return {previous + other.previous, credits + other.credits, debits + other.debits};
    }
    bool operator==(const TBookFigures &) const = default;
};

// The balance panel: cash, credit cards and cheques, and their total.
struct TBookBalances
{
    TBookFigures cash;
    TBookFigures cards;
    TBookFigures cheques;

    TBookFigures total() const { return cash + cards + cheques; }
};

// The server methods behind one pay method's row of the panel.
struct TBookBoxMethods
{
    Money (TMethodAdminClient::*previous)(int day);
    Money (TMethodAdminClient::*previousUser)(int day, int user);
    void (TMethodAdminClient::*daySums)(int day, Money &credits, Money &debits);
    void (TMethodAdminClient::*daySumsUser)(int day, int user, Money &credits, Money &debits);
};

// A voucher type the book lists and the reprint of its saved voucher (the record's lease, tenant,
// unit and number). Cancelling it needs "Delete" on VoucherCancelScreenKey(type) (core/Voucher_Texts).
struct TBookVoucherType
{
    int type;
    void (*reprint)(int leaseId, int tenantId, int unitId, int voucherNo);
};

// A button that opens a new cash-box voucher: its name, captions, the screen key whose "Add"
// right it needs, and the opener (called with voucher number 0).
struct TBookNewVoucher
{
    const char *button;
    QString arabic;
    QString english;
    const char *addKey;
    void (*open)(int voucherNo);
};

struct TCashBookMember
{
    QString formName;
    QString screenKey;
    QString captionA, captionE; // the window's caption (empty: none)
    QString headerA, headerE;
    QString select; // the day's SELECT, before its condition
    QString whereWord; // what joins the SELECT and the condition
    QString typesCondition;
    QString dayProvider;
    QString usersProvider;
    QString report;
    bool insurance = false;
    QString allUsersA, allUsersE; // the users menu's first item
    QList<TBookVoucherType> types;
    QList<TBookNewVoucher> newVouchers;
    TBookBoxMethods cash, cheques, cards;
};

const TCashBookMember &RentCashBook();
const TCashBookMember &InsuranceCashBook();

// The day's SQL: the member's SELECT, its joining word and the condition of the member's types,
// the day and, for a user above 0, the user, each in parentheses and joined with " And ".
QString CashBookDaySql(const TCashBookMember &member, int day, int userId);

// The users of the users menu: the provider template "SecUser" with " where [Parent_id]>0".
QString CashBookUsersSql();

// The listed type's entry; nullptr for a type the book has no key for (an adjustment, type 2, in
// the rent book): such a voucher is not cancelled from the book.
const TBookVoucherType *BookVoucherType(const TCashBookMember &member, int type);

// "سيتم إلغاء السند (@)." / "Attempt to delete voucher (@)." with "@" the type's name, a blank
// and the number.
QString BookDeleteQuestion(const QString &typeName, int voucherId);

// The panel's figures for the day, of one user (above 0) or of every user, from the server.
// Every day's-sum method gives the credits first and the debits second, the one-user forms too.
TBookBalances ReadBookBalances(const TCashBookMember &member, TMethodAdminClient &server, int day, int userId);

// How a day's rows show their date field (a date integer, day-month-year) and their Deleted flag
// ("ملغي" / "Deleted", or nothing), in the grid and on the printout.
void SetDayRowTexts(TDataSet &rows, const QString &dateField);

// The day one day before or after (a date integer).
int BookDayStep(int day, int days);
