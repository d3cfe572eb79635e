#pragma once

// The server calls every client screen makes: scalar calls, provider data sets opened on a named
// server provider and applied back, the SQL templates, and the database type of the session.
// They apply the wire encodings, so callers pass plain texts: names (tables, fields, providers)
// go as letter pairs, free texts (SQL, criteria, statements) URL-encoded and as letter pairs.
// All of them use MethodAdminClient and the data module's connection (DM.h).
//
// A condition built from text a user typed takes the text through SqlQuoted, never spliced raw.

#include "data/ClientDataSet.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QObject;

// Set by InitDatabaseType from the server's answer.
extern bool IsAccess; // the session's database is the file engine
extern int DBType; // 1 file engine, 2 server engine, 0 before the first start
extern int SqlTrue; // the literal of true in built conditions: 1 on both engines
extern int SqlFalse; // 0

// The text as an SQL string literal: in single quotes, each single quote doubled.
QString SqlQuoted(const QString &text);

// The methods that keep their errors in the session's error text (TMethodAdmin.ErrorMessage) answer
// a failure value that is also a value (DLookup "0", DCount and DSum 0, TenantBalance 0). After
// such an answer the callers ask here: when the server left an error text (a place refused for
// the call, a refused statement, the time limit), it is shown in the user's language
// (LangErrorText) and the silent abort raised, so that the value is not used. Without a text the
// value is the answer and nothing happens.
void AbortOnServerError();

// TMethodAdmin.DLookup: the server's text as a string Variant. A failure is shown and aborts
// (AbortOnServerError).
void ServerDLookup(const QString &Table, const QString &Field, const QString &Criteria, QVariant &Result);
// TMethodAdmin.Get_Next_ID: all three as letter pairs (the criteria too); the integer as a Variant.
void ServerNextId(const QString &Table, const QString &KeyField, const QString &Criteria, QVariant &Result);
// TMethodAdmin.DCount; a failure is shown and aborts (AbortOnServerError).
int ServerDCount(const QString &Table, const QString &Criteria);
// TMethodAdmin.Exec. On False, shows the server's last error (when not blank).
bool ServerExec(const QString &Sql);
// The same, showing nothing.
bool ServerExecSilent(const QString &Sql);
bool ServerDeleteRecord(const QString &Table, const QString &Criteria);

// Points the server's provider at the SQL (TMethodAdmin.SetProviderSQLEncr, empty criteria) and
// opens the data set on it, editable, making the data set when it is null. A failure is shown as
// "Error: <message>" and leaves the data set closed.
void OpenClientDataSet(std::unique_ptr<TClientDataSet> &DataSet, const QString &ProviderName, const QString &Sql);

// How a window goes on after its changes were applied: it reads the provider's rows again as
// they were (the server reads them ahead, RefreshProvider), or it opens the provider afresh on
// new SQL, which drops any rows read ahead (no refresh is asked).
enum class TAfterApply { Refresh, Reopen };

// Applies the data set's change log through its provider in one server transaction, then, for
// TAfterApply::Refresh, asks the server to refresh the provider. True when the server took every
// change. When it refused any, nothing was written: "Error: <the server's reason>" is logged (and
// shown when ShowError is set, a reason of the fixed English texts in the user's language:
// LangErrorText), and the change log stays for the user to correct or cancel; except when a row
// was changed by another user since it was read ("Record not found or changed by another user",
// shown in the user's language): then, while the provider still reads rows, the change log is
// cancelled and the rows are read again (a row deleted meanwhile leaves the edits, for the user to
// cancel).
bool ApplyProviderUpdates(TClientDataSet &DataSet, const QString &ProviderName, bool ShowError,
                          TAfterApply After = TAfterApply::Refresh);

// Every apply the server took through ApplyProviderUpdates is told to the objects that asked for
// its provider's name (letter case ignored), so that a list reads its rows again when an editor
// has saved. The action runs from the event loop, once the save has ended, under the catch
// policy of RunGuarded, and only while the context lives.
void OnProviderApplied(QObject *Context, const QStringList &ProviderNames, std::function<void()> Action);

// The name under which a change of a lease's stored figures is told to those who asked for it
// through OnProviderApplied: a recomputation (RecomputeLease), an ended lease. No provider has it.
inline const QString LeaseFiguresChanged = QStringLiteral("Lease figures");

// TMethodAdmin.UpdateLease_TenantCRedits: the server totals the lease again (its taxed rent, lines
// and vouchers); then every screen that asked for LeaseFiguresChanged reads the figures again.
void RecomputeLease(int LeaseId);

// Tells the screens that asked for LeaseFiguresChanged that a lease's stored figures changed.
void AnnounceLeaseFigures();

// Sets Sql to the template of the key (letter case ignored) with every ":P1" replaced by the
// clause when the trimmed clause is not empty. An unknown key leaves Sql as it was.
void ProviderSql(const QString &Key, const QString &Clause, QString &Sql);

// Reads [AppDBType], connects when the connection is not open (showing the connection dialog
// once when that fails: see SetSetupConnectionStep), asks the server for its engine and sets
// IsAccess, DBType, SqlTrue and SqlFalse, writing "DBType" and "IsAccess" back. False where the
// program is to end: the dialog was cancelled, or the server did not answer the engine.
bool InitDatabaseType();

// The window side's connection dialog for InitDatabaseType: true when it closed with Ok.
void SetSetupConnectionStep(std::function<bool()> step);
