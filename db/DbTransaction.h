#pragma once

// A write transaction that rolls back unless commit() succeeded, so that an error or an
// exception anywhere in a multi-row change leaves the database as it was. On the file engine it
// takes the write lock at once (BEGIN IMMEDIATE): two sessions that read and then write wait
// for each other instead of one of them failing with "database is locked". Before it begins, a
// write transaction takes its turn among this process's writers to the same database (see
// TSqlDialect::takeWriteTurn), and ends the turn when it commits or rolls back.

#include "db/DbWriteQueue.h"

class TDbConnection;

// The transaction must end before its connection closes.
class TDbTransaction
{
public:
    // Begins; throws Exception when the engine refuses, when the turn among the writers does not
    // come in time, or when the connection already has a transaction open (transactions do not
    // nest).
    explicit TDbTransaction(TDbConnection &connection);
    // Rolls back unless commit() succeeded; never throws.
    ~TDbTransaction();

    TDbTransaction(const TDbTransaction &) = delete;
    TDbTransaction &operator=(const TDbTransaction &) = delete;

    // Makes the changes lasting. When the engine refuses, or when a statement run through the
    // connection failed since begin, the transaction is rolled back and Exception is thrown.
    void commit();
    // Undoes the changes now; nothing happens when the transaction is no longer open.
    void rollback();

    bool isActive() const { return m_active; }

private:
    TDbConnection &m_connection;
    TDbWriteQueue::Turn m_turn;
    bool m_active = false;
};
