#pragma once

// Moving money from one user's cash box to another's: a row of CashTransfer (rent box) or
// CashInsuranceTransfer (insurance box) and two cash vouchers marked Is_Transfer, a draw of the
// giving user (type 4, insurance 8) and a deposit to the receiving user (type 3, insurance 7),
// numbered on the server and written with their postings in one transaction. Cancelling a
// transfer cancels both vouchers under the deletion rules and flags the row, in one transaction.

#include "core/Money.h"

#include <QString>

class TDbConnection;

struct TCashTransferRequest
{
    bool insurance = false;
    int userFrom = 0;
    int userTo = 0;
    Money amount;
    int date = 0; // 0: today
    int time = 0; // 0: now
    int userId = 0; // who records it
    QString remarks;
};

struct TCashTransferNumbers
{
    int transferId = 0;
    int drawVoucherId = 0;
    int depositVoucherId = 0;
};

// Refuses (Exception with the transfer dialog's message) a user who is not one of the transfer
// pickers' users (a row of secUsers with Parent_id above 0), the same user on both sides and an
// amount not above 0, and a draw the giver's own box cannot pay (BelowZeroText).
TCashTransferNumbers SaveCashTransfer(TDbConnection &db, const TCashTransferRequest &request);
// Refuses a transfer that does not exist or was cancelled already, and a cancelled deposit that
// would take the receiver's box below zero.
void DeleteCashTransfer(TDbConnection &db, bool insurance, int transferId);
