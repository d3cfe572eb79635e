/*
 * Gives data set tests a four-row table to work on and a way to see what a data set announces.
 * Owners loads the rows into a fake provider and points a client data set at it, leaving the
 * opening to the test. Recorder joins a data set both as an observer and as the handler of its
 * events, so the two kinds of calls land in one log in the order they happen. Tests compare the
 * slices of that log they take between steps.
 */
#pragma once

// Shared helpers of the data set tests: an owners table behind the fake provider, and a recorder
// of a data set's events and notifications.

#include "data/ClientDataSet.h"
#include "data/Fields.h"
#include "support/FakeProvider.h"
#include "support/TestSupport.h"

#include <QStringList>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Money's own namespace
// and not move into datatest.
inline void PrintTo(const Money &money, std::ostream *out)
{
    *out << money.toString().toStdString();
}

namespace datatest {

inline Money M(const char *text)
{
    return Money::fromString(QString::fromLatin1(text));
}

// Owner_id (auto-increment key), Name (required, 20), Balance (money), City (30).
inline TFieldDefs OwnerFields()
{
    TFieldDefs defs;
    // FakeProvider matches stored rows by the fields with pfInKey, so an edit or delete finds its
    // owner by Owner_id alone, whatever the other columns hold.
    defs.Add(QStringLiteral("Owner_id"), ftAutoInc).ProviderFlags |= pfInKey;
    defs.Add(QStringLiteral("Name"), ftString, 20, true);
    defs.Add(QStringLiteral("Balance"), ftCurrency);
    defs.Add(QStringLiteral("City"), ftString, 30);
    return defs;
}

// Values follow the column order of OwnerFields. Row 3 has null for Balance and City, and the
// cities of rows 1 and 4 differ only in case.
inline QList<QVariantList> OwnerRows()
{
    return {
        {1, QStringLiteral("Ali"), QVariant::fromValue(M("100.5")), QStringLiteral("Riyadh")},
        {2, QStringLiteral("badr"), QVariant::fromValue(M("-20")), QStringLiteral("Jeddah")},
        {3, QStringLiteral("Camil"), QVariant(), QVariant()},
        {4, QStringLiteral("Dana"), QVariant::fromValue(M("7.25")), QStringLiteral("riyadh")},
    };
}

// A client data set on the fake provider's "Owners" table, not yet open.
struct Owners
{
    // Declared before Data, which is given its address, so that the provider is destroyed after
    // the data set.
    FakeProvider Provider;
    TClientDataSet Data;

    Owners()
    {
        Provider.SetTable(QStringLiteral("Owners"), OwnerFields(), OwnerRows());
        Data.SetProvider(&Provider);
        Data.SetProviderName(QStringLiteral("Owners"));
    }

    QString Name() const { return Data.FieldByName(QStringLiteral("Name"))->AsString(); }
    QStringList Names()
    {
        // Name() reads the current row, so the loop relies on WithRow making each row the one
        // being read while the lambda runs.
        QStringList names;
        for (int row = 0; row < Data.RowCount(); ++row)
            Data.WithRow(row, [&] { names.append(Name()); });
        return names;
    }
};

// Writes every event and notification of a data set as a line: "BeforePost", "StateChanged
// dsBrowse", "RecordChanged Name", "Scrolled 1".
class Recorder : public TDataSetObserver
{
public:
    QStringList Log;

    // The data set must outlive the recorder, whose destructor calls it. Hook assigns the events,
    // so a handler set earlier is replaced, and one set later takes over that event's log line.
    explicit Recorder(TDataSet &dataSet) : m_dataSet(dataSet)
    {
        dataSet.AddObserver(this);
        Hook(dataSet.BeforeOpen, "BeforeOpen");
        Hook(dataSet.AfterOpen, "AfterOpen");
        Hook(dataSet.BeforeClose, "BeforeClose");
        Hook(dataSet.AfterClose, "AfterClose");
        Hook(dataSet.BeforeInsert, "BeforeInsert");
        Hook(dataSet.AfterInsert, "AfterInsert");
        Hook(dataSet.BeforeEdit, "BeforeEdit");
        Hook(dataSet.AfterEdit, "AfterEdit");
        Hook(dataSet.BeforePost, "BeforePost");
        Hook(dataSet.AfterPost, "AfterPost");
        Hook(dataSet.BeforeCancel, "BeforeCancel");
        Hook(dataSet.AfterCancel, "AfterCancel");
        Hook(dataSet.BeforeDelete, "BeforeDelete");
        Hook(dataSet.AfterDelete, "AfterDelete");
        Hook(dataSet.BeforeScroll, "BeforeScroll");
        Hook(dataSet.AfterScroll, "AfterScroll");
        Hook(dataSet.OnNewRecord, "OnNewRecord");
    }
    ~Recorder() override { m_dataSet.RemoveObserver(this); }

    // The log since the last call.
    QStringList Take()
    {
        QStringList out = Log;
        Log.clear();
        return out;
    }

    void ActiveChanged(TDataSet &ds) override { Log << QStringLiteral("ActiveChanged %1").arg(ds.Active()); }
    void DataSetChanged(TDataSet &) override { Log << QStringLiteral("DataSetChanged"); }
    void RecordChanged(TDataSet &, TField *field) override
    {
        Log << QStringLiteral("RecordChanged ") + field->FieldName();
    }
    void StateChanged(TDataSet &ds) override { Log << QStringLiteral("StateChanged ") + StateName(ds.State()); }
    void Scrolled(TDataSet &, int distance) override { Log << QStringLiteral("Scrolled %1").arg(distance); }
    void UpdateRecord(TDataSet &) override { Log << QStringLiteral("UpdateRecord"); }
    void LayoutChanged(TDataSet &) override { Log << QStringLiteral("LayoutChanged"); }

    static QString StateName(TDataSetState state)
    {
        // The state's number is the index, so the strings must keep the order of TDataSetState.
        static const char *names[] = {"dsInactive", "dsBrowse", "dsEdit", "dsInsert", "dsCalcFields"};
        return QString::fromLatin1(names[state]);
    }

private:
    void Hook(TDataSet::TDataSetNotifyEvent &event, const char *name)
    {
        // The lambda keeps the pointer and not the text, so name has to be a literal or live as
        // long as the handler.
        event = [this, name](TDataSet &) { Log << QString::fromLatin1(name); };
    }

    TDataSet &m_dataSet;
};

} // namespace datatest
