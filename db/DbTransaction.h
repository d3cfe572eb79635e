#pragma once

// A write transaction that rolls back unless commit() succeeded, so that an error or an
// exception anywhere in a multi-row change leaves the database as it was. On the file engine it
// takes the write lock at once (BEGIN IMMEDIATE): two sessions that read and then write wait
// for each other instead of one of them failing with "database is locked". Before it begins, a
// write transaction takes its turn among this process's writers to the same database (see
// TSqlDialect::takeWriteTurn), and ends the turn when it commits or rolls back.

#include "db/DbWriteQueue.h"

#include <QString>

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

// A savepoint inside the connection's open write transaction: undo() takes back what ran since
// it began, and a statement that failed after it no longer dooms the transaction, so that one
// refused row can be left out while the rest of the change goes on (the server engine refuses
// every statement after a failure until the savepoint is rolled back to). Like TDbTransaction,
// it keeps its changes only when released: one that goes out of scope otherwise (an exception
// on the way) undoes them.
class TDbSavepoint
{
public:
    // Throws Exception when no write transaction is open or the engine refuses.
    explicit TDbSavepoint(TDbConnection &connection);
    // Undoes the changes made since the savepoint unless release() or undo() ran; never throws.
    ~TDbSavepoint();

    TDbSavepoint(const TDbSavepoint &) = delete;
    TDbSavepoint &operator=(const TDbSavepoint &) = delete;

    // Keeps the changes made since the savepoint; throws Exception when the engine refuses.
    void release();
    // Takes back the changes made since the savepoint; throws Exception when the engine refuses.
    void undo();

private:
    TDbConnection &m_connection;
    bool m_failedBefore = false;
    bool m_open = false;
};
