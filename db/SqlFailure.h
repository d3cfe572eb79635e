#pragma once

// What a client reads of a statement the engine refused: one of a few whole sentences of the
// catalogue, chosen by the engine's class of error (SQLite's result code and words, PostgreSQL's
// SQLSTATE), never the engine's own words, which name the server's tables, constraints and at
// times the values of other records. Those go to the daily log with the statement.

#include "core/Exception.h"
#include "core/Server_Texts.h"
#include "db/DbEngine.h"

#include <QString>
#include <QStringView>

// The sentence for a failure of SQLite (resultCode: its result code, primary or extended;
// message: its words) or of PostgreSQL (its SQLSTATE), in the reading order's language.
TSvrText SqliteFailureText(int resultCode, QStringView message);
TSvrText PostgresFailureText(QStringView sqlState);
// The same for a failure of the engine as Qt's driver reports it (its native code: SQLite's
// result code, PostgreSQL's SQLSTATE).
TSvrText EngineFailureText(DbEngine engine, const QString &nativeCode, QStringView message);

// A failure of the engine: message() is the catalogue's sentence for the client, engineText()
// the engine's own words, which may name the server's files, hosts, tables and values.
class EDbEngineFailure : public Exception
{
public:
    EDbEngineFailure(const QString &message, QString engineText)
        : Exception(message),
          m_engineText(std::move(engineText))
    {}
    const QString &engineText() const { return m_engineText; }

private:
    QString m_engineText;
};

// Writes the engine's words for a refused statement, and the statement, to the daily log, and
// raises EDbEngineFailure with the sentence.
[[noreturn]] void RaiseEngineFailure(TSvrText text, const QString &engineText, const QString &statement);
// The same for a database that did not open: the client is told its name, not the engine's
// reason (which may name the server's folders, its socket or its host).
[[noreturn]] void RaiseOpenFailure(const QString &database, const QString &engineText);

// The engine's words of a failure (EDbEngineFailure), else the error's text: for the log and for
// telling the engine's limits apart (RefusedForConnectionLimit), never for a client.
QString EngineWordsOf(const std::exception &error);

// Where RaiseEngineFailure writes its line (one argument: "<engine's words>:<statement>"): the
// daily log as it stands (WriteLogLine) unless set; the server sets the writer that hides the
// passwords a statement or the engine's words may carry. Set before any statement runs.
void SetDbFailureLog(void (*write)(const QString &line));
