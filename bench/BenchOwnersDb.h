#pragma once

// What the wire benchmarks share: the owners table in a file database of a temporary folder
// (the rows of OwnersPacket, the balance as a number), and the timing of the project's work beside
// a baseline (bench/BenchSideBySide.h).

#include "bench/BenchSideBySide.h"
#include "db/DbConnection.h"

#include <QString>
#include <QTemporaryDir>
#include <QVariant>

inline QTemporaryDir &BenchDataDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline TDbParams OwnersDb()
{
    TDbParams params;
    params.databaseName = QStringLiteral("bench");
    params.dataPath = BenchDataDir().path() + QLatin1Char('/');
    return params;
}

inline void MakeOwnersDb(int rows)
{
    TDbConnection db(OwnersDb(), TDbOpenMode::CreateFile);
    db.exec(QStringLiteral(
        "CREATE TABLE Owners (Id INTEGER PRIMARY KEY, Name VARCHAR(40), Balance NUMERIC(18,4), City VARCHAR(30))"));
    QSqlDatabase database = db.database();
    database.transaction();
    for (int i = 0; i < rows; ++i) {
        db.exec(QStringLiteral("INSERT INTO Owners VALUES (?, ?, ?, ?)"),
                {i + 1, QStringLiteral("Owner %1").arg(i + 1), double(i) * 1.2345,
                 i % 3 == 0 ? QVariant() : QVariant(QStringLiteral("City %1").arg(i % 50))});
    }
    database.commit();
}
