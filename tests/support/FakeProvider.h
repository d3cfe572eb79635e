#pragma once

// An in-process provider for data set tests: named tables in memory, each apply all or nothing
// as on the server, auto-increment keys handed out on insert, and rows it can be told to refuse.
// Packets, deltas and results pass through their JSON form, as on the wire.

#include "data/Provider.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class FakeProvider : public IDataProvider
{
public:
    // The table behind a provider name (names compare without regard to case).
    void SetTable(const QString &providerName, const TFieldDefs &fields, const QList<QVariantList> &rows = {});
    QList<QVariantList> Rows(const QString &providerName) const;

    // Refuses, with the message, every change to a row whose original or new value of the field
    // equals value.
    void RefuseRow(const QString &providerName, const QString &fieldName, const QVariant &value,
                   const QString &message);
    void ClearRefusals() { m_refusals.clear(); }
    // A new row of the provider gets the field's value from next(), whatever it was sent with,
    // and the apply answers it, as the server numbers a new voucher.
    void NumberNewRows(const QString &providerName, const QString &fieldName, std::function<QVariant()> next);

    int GetRecordsCalls = 0;
    int ApplyCalls = 0;
    TDelta LastDelta;

    TDataPacket GetRecords(const QString &providerName) override;
    TApplyResult ApplyUpdates(const QString &providerName, const TDelta &delta, int maxErrors) override;

private:
    struct Table
    {
        TFieldDefs Fields;
        QList<QVariantList> Rows;
    };
    struct Refusal
    {
        QString Provider;
        QString Field;
        QVariant Value;
        QString Message;
    };

    Table &TableFor(const QString &providerName);
    QString Refused(const QString &providerName, const Table &table, const TDeltaRow &row) const;
    static int FindRow(const Table &table, const QVariantList &oldValues);
    static TAppliedRow Insert(Table &table, const TDeltaRow &row);

    QHash<QString, Table> m_tables;
    QList<Refusal> m_refusals;
    struct Numbering
    {
        QString Field;
        std::function<QVariant()> Next;
    };
    QHash<QString, Numbering> m_numberings;
};
