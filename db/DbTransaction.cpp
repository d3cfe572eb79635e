/*
 * Runs BEGIN, COMMIT and ROLLBACK and mirrors their state in the connection: the open flag, a
 * pointer to the write turn and the failure mark that commit() consults. The turn spans the whole
 * transaction, from before BEGIN until after its end. A savepoint works inside that span and, when
 * undone, puts back the failure mark it found.
 */
#include "db/DbTransaction.h"

#include "core/Error_Kinds.h"
#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "db/DbLog_p.h"

TDbTransaction::TDbTransaction(TDbConnection &connection) : m_connection(connection)
{
    connection.requireOwnerThread();
    if (connection.m_inTransaction)
        throw EProgramError(QStringLiteral("A transaction is already open on this connection."));
    // When BEGIN fails, the turn ends with the member.
    m_turn = connection.dialect().takeWriteTurn(connection);
    connection.runTransactionControl(connection.dialect().beginTransactionSql());
    // Set only once BEGIN succeeded: a constructor that throws gets no destructor call to reset
    // the connection.
    connection.m_inTransaction = true;
    connection.m_writeTurn = &m_turn;
    connection.m_transactionFailed = false;
    m_active = true;
}

TDbTransaction::~TDbTransaction()
{
    // An exception leaving a destructor would end the process.
    try {
        rollback();
    } catch (const std::exception &error) {
        qCWarning(lcDb) << "rollback failed:" << error.what();
    }
}

void TDbTransaction::commit()
{
    if (!m_active)
        throw EProgramError(QStringLiteral("The transaction is no longer open."));
    // The server engine ends a transaction whose statement failed with a silent rollback, even on
    // COMMIT; the same rule on both engines keeps half a change from being kept on either.
    if (m_connection.m_transactionFailed) {
        rollback();
        throw Exception(SvrText(TSvrText::ChangesUndoneStatementFailed));
    }
    try {
        m_connection.runTransactionControl(QStringLiteral("COMMIT"));
    } catch (...) {
        // A refused COMMIT can leave the transaction open in the engine, so it is undone before
        // the error goes on.
        rollback();
        throw;
    }
    m_active = false;
    m_connection.m_inTransaction = false;
    m_connection.m_writeTurn = nullptr;
    m_connection.transactionEnded();
    m_turn.release();
}

void TDbTransaction::rollback()
{
    if (!m_active)
        return;
    // Cleared first, so that the destructor does not repeat a ROLLBACK that threw.
    m_active = false;
    m_connection.m_inTransaction = false;
    m_connection.m_writeTurn = nullptr;
    // The next writer's turn begins once the file is free, also when ROLLBACK fails.
    const TDbWriteQueue::Turn turn = std::move(m_turn);
    m_connection.transactionEnded();
    m_connection.run(QStringLiteral("ROLLBACK"), {});
}

TDbSavepoint::TDbSavepoint(TDbConnection &connection) : m_connection(connection)
{
    if (!connection.m_inTransaction)
        throw EProgramError(QStringLiteral("A savepoint needs an open transaction."));
    // With the mark false here, a refused row sets it true, undo() makes it false again and
    // commit() can succeed; a failure from before the savepoint still dooms the transaction.
    m_failedBefore = connection.m_transactionFailed;
    connection.run(QStringLiteral("SAVEPOINT vh_savepoint"), {});
    m_open = true;
}

TDbSavepoint::~TDbSavepoint()
{
    try {
        undo();
    } catch (const std::exception &error) {
        qCWarning(lcDb) << "undoing a savepoint failed:" << error.what();
    }
}

void TDbSavepoint::release()
{
    if (!m_open)
        return;
    m_open = false;
    m_connection.run(QStringLiteral("RELEASE SAVEPOINT vh_savepoint"), {});
}

void TDbSavepoint::undo()
{
    if (!m_open)
        return;
    m_open = false;
    m_connection.run(QStringLiteral("ROLLBACK TO SAVEPOINT vh_savepoint"), {});
    // ROLLBACK TO leaves the savepoint itself standing, so it is released as well.
    m_connection.run(QStringLiteral("RELEASE SAVEPOINT vh_savepoint"), {});
    m_connection.m_transactionFailed = m_failedBefore;
}
