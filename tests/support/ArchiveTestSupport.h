#pragma once

// The archive methods' fixture: a logged-in session's TMethodAdmin on a throwaway database of the
// system's schema (either engine, the test's parameter), with a temporary storage root in
// Settings row 2 (the database's files in its own folder there: root()) and a temporary program
// folder.

#include "db/DbEngine.h"
#include "rpc/RpcCallback.h"
#include "rpc/RpcSession.h"
#include "server/Method_Admin.h"
#include "support/DbTestDatabase.h"
#include "support/ServerTestSupport.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

namespace vhtest {

// Every entry under the folder, recursively, relative to it, sorted.
QStringList FolderTree(const QString &folder);

class ArchiveSessionTest : public ::testing::TestWithParam<DbEngine>
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the function as a call of the session.
    template <class F>
    std::invoke_result_t<F> Run(F function)
    {
        return RunOn(m_session, std::move(function));
    }

    // Runs the statements in one transaction on a connection of the test's own.
    void Seed(const QStringList &statements);
    QVariant Scalar(const QString &sql, const QVariantList &values = {});
    // The rows of the query, one text each ("|" between values, see QueryRows).
    QStringList Rows(const QString &sql, const QVariantList &values = {});
    // The session error text.
    QString ErrorText();
    // Ends the session's login: archive methods are refused from then on.
    void LogOut();
    // Logs the session in as the user (with the management flags, Features bits): the archive
    // records the session's user as the one who acts, whatever number a call sends.
    void ActAs(int userId, int features = 0);

    // The database's folder in the storage root (where its files live) as a canonical path, and
    // every entry under it (FolderTree).
    QString root() const;
    QStringList StoredTree() const { return FolderTree(root()); }

    TMethodAdmin &admin() { return *m_admin; }

    static constexpr int kUser = 1;
    ProgramFolderScope m_folder;
    TestDatabase m_db{GetParam()};
    QTemporaryDir m_storage;
    QString m_databaseFolder;
    TRpcSession m_session{QStringLiteral("archive-test"), {}};
    std::unique_ptr<TMethodAdmin> m_admin;
    const TRpcCallback m_none;
};

} // namespace vhtest
