#pragma once

// A data set whose rows come from a named provider (or a file, or nothing: CreateDataSet) and
// whose edits stay in a change log until ApplyUpdates sends them back.
//
// The change log holds each changed row once, with its status and the values it had when it
// was fetched: an inserted row (later edits keep it inserted; deleting it removes it from the
// log altogether), a modified row (edits back to the fetched values take it out of the log), a
// deleted row (with its fetched values, even when it was modified first). ChangeCount() is the
// number of such rows.

#include "data/DataPacket.h"
#include "data/DataSet.h"
#include "data/Provider.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class TClientDataSet : public TDataSet
{
public:
    TClientDataSet() = default;
    ~TClientDataSet() override = default;

    // ---- Where the rows come from ---------------------------------------------------------------
    // Open with a provider and a provider name fetches the packet; without either it raises
    // "Missing data provider or data packet".

    const QString &ProviderName() const { return m_providerName; }
    void SetProviderName(const QString &name) { m_providerName = name; }
    // Not owned; must outlive its use by the data set.
    IDataProvider *Provider() const { return m_provider; }
    void SetProvider(IDataProvider *provider) { m_provider = provider; }
    IDataProvider *RemoteServer() const { return m_provider; }
    void SetRemoteServer(IDataProvider *provider) { m_provider = provider; }

    // Opens an empty data set of FieldDefs (or, when there are none, of the data fields made in
    // code). Raises "Cannot perform this operation on an open dataset" when open.
    void CreateDataSet();

    // ---- Change log -----------------------------------------------------------------------------

    int ChangeCount() const;
    bool UpdatesPending() const { return ChangeCount() > 0; }
    // The status of the row the fields read: the current row (usInserted while inserting), or
    // the row given to WithRow.
    TUpdateStatus UpdateStatus() const;
    // Cancels a pending edit, then undoes every logged change.
    void CancelUpdates();
    // Cancels a pending edit, then undoes the current row's logged change.
    void RevertRecord();
    // Posts a pending edit, then takes the changes as fetched: the log is emptied.
    void MergeChangeLog();

    // Posts a pending edit, sends the change log to the provider and returns the number of
    // errors. Without errors the server's values for the rows (new keys) are written into them
    // and the log is merged. With errors nothing was written on the server, the log and every
    // edit stay, LastApplyErrors() lists the errors and OnReconcileError runs for each. Returns
    // 0 without calling the provider when nothing changed. Raises "Missing data provider or
    // data packet" without a provider, and passes on what the provider raises (the log stays).
    int ApplyUpdates(int maxErrors);
    const QList<TUpdateError> &LastApplyErrors() const { return m_lastErrors; }
    // The row an error names (null once the row is deleted or gone).
    TBookmark ErrorBookmark(const TUpdateError &error) const;
    std::function<void(TClientDataSet &, const TUpdateError &)> OnReconcileError;

    // ---- Files ----------------------------------------------------------------------------------
    // The fields, rows and change log as a JSON packet (docs/data-packets.md). Saving posts a
    // pending edit first. Loading reads the whole packet before closing the data set, so a
    // packet that cannot be read ("Invalid data packet: ...") leaves it as it was; then it
    // reopens with the packet (with the Open events).

    QByteArray SaveToBytes();
    void LoadFromBytes(const QByteArray &bytes);
    // Written through a temporary file, so a failed save leaves the old file. Raise "Cannot
    // write file 'x': reason" / "Cannot read file 'x': reason".
    void SaveToFile(const QString &fileName);
    void LoadFromFile(const QString &fileName);

protected:
    void OpenData(IPacketSink &sink) override;
    // Raises "Must apply updates before refreshing data" while the log holds changes.
    bool RefreshData(IPacketSink &sink) override;

private:
    bool HasProvider() const { return m_provider && !m_providerName.isEmpty(); }
    TDelta BuildDelta() const;
    void WriteAppliedValues(const QList<TAppliedRow> &applied);
    void Merge();

    QString m_providerName;
    IDataProvider *m_provider = nullptr;
    std::optional<TDataPacket> m_pendingData;
    QList<TUpdateError> m_lastErrors;
};
