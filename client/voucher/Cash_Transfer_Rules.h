#pragma once

// What the transfers between two users' cash boxes are made of, without their windows: each
// box's member table (screen keys, form name, table, captions, report, the right the list's New
// asks, the balance shown beside a user), the check of a transfer before it is sent, and the
// list's SQL for a day.

#include "core/Money.h"

#include <QString>

class TMethodAdminClient;

struct TCashTransferMember
{
    bool insurance = false;
    QString dialogKey;
    QString listKey;
    // The right the list's New asks ("Add" on the rent dialog's key; "Delete" on the insurance
    // list's own key); the server asks the same of a new transfer.
    QString newKey;
    QString newOperation;
    QString listFormName;
    QString table;
    QString dialogCaptionA, dialogCaptionE;
    QString listCaptionA, listCaptionE;
    QString report;
    Money (TMethodAdminClient::*balance)(int user, int day);
};

const TCashTransferMember &RentCashTransfer();
const TCashTransferMember &InsuranceCashTransfer();

// What the dialog sends.
struct TTransferInput
{
    int userFrom = 0;
    int userTo = 0;
    Money amount;
};

enum class TTransferFault {
    None,
    MissingUser, // a side without a user
    SameUser, // the same user on both sides
    Amount, // an amount not above 0
};

// The first fault of the transfer, in that order.
TTransferFault CheckTransfer(const TTransferInput &input);
// The dialog's message for the fault; empty for None.
QString TransferFaultText(TTransferFault fault);

// The day's transfers of every user, cancelled ones too, with the names of both users.
QString TransferListSql(const TCashTransferMember &member, int day);

// The users the pickers offer.
QString TransferUsersSql();

// The user's balance in the member's box on the day, as the server computes it; 0 for no user.
Money TransferUserBalance(const TCashTransferMember &member, TMethodAdminClient &server, int user, int day);
