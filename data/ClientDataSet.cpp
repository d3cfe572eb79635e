/*
 * Keeps the change log on the records themselves: a record is in the log while its Status is not
 * usUnmodified, and it carries its fetched values in Original and its place in the order in
 * ChangeSeq. Rows enter through OpenData, either from a packet that CreateDataSet or LoadFromBytes
 * left in m_pendingData just before calling Open, or from the provider. Applying goes through
 * BuildDelta, the provider, WriteAppliedValues, Merge and RowsChanged in that order, and the
 * record's Id ties the server's answers and errors back to rows. Cancelling copies Original back
 * instead.
 */
#include "data/ClientDataSet.h"

#include "core/Error_Kinds.h"
#include "core/Pellix11.h"
#include "core/Server_Texts.h"
#include "data/FieldValue.h"
#include "data/Record_p.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

namespace {

[[noreturn]] void MissingData()
{
    throw EProgramError(QStringLiteral("Missing data provider or data packet"));
}

} // namespace

// ---- Opening ------------------------------------------------------------------------------------

void TClientDataSet::OpenData(IPacketSink &sink)
{
    // A waiting packet wins over the provider. It is moved out and the member reset before
    // feeding, so it serves one Open only, even when FeedPacket raises.
    if (m_pendingData) {
        TDataPacket packet = std::move(*m_pendingData);
        m_pendingData.reset();
        FeedPacket(std::move(packet), sink);
        return;
    }
    if (!HasProvider())
        MissingData();
    m_provider->ReadRecords(m_providerName, sink);
}

bool TClientDataSet::RefreshData(IPacketSink &sink)
{
    if (!HasProvider())
        return false;
    // Checked before any record is requested, so a refusal leaves the rows and their log
    // untouched.
    if (ChangeCount() > 0)
        throw EProgramError(QStringLiteral("Must apply updates before refreshing data"));
    m_provider->ReadRecords(m_providerName, sink);
    return true;
}

void TClientDataSet::CreateDataSet()
{
    if (Active())
        throw EProgramError(QStringLiteral("Cannot perform this operation on an open dataset"));
    TDataPacket packet;
    packet.Fields = FieldDefs();
    // Field definitions take precedence; the field objects are consulted only when there are none.
    // Of those just the fkData fields count, so two data fields and one of another kind give a
    // packet of two columns.
    if (packet.Fields.IsEmpty()) {
        for (const TField *field : Fields()) {
            if (field->FieldKind() != fkData)
                continue;
            TFieldDef &def = packet.Fields.Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
            def.ReadOnly = field->ReadOnly();
        }
    }
    if (packet.Fields.IsEmpty())
        MissingData();
    m_pendingData = packet;
    // If Open raises before OpenData has taken the packet, it would stay behind and be used by the
    // next Open in place of the provider's rows.
    try {
        Open();
    } catch (...) {
        m_pendingData.reset();
        throw;
    }
}

// ---- Change log ---------------------------------------------------------------------------------

int TClientDataSet::ChangeCount() const
{
    // Counted afresh by a walk over all records, deleted ones included, so the cost grows with the
    // number of rows.
    return int(std::count_if(Records().begin(), Records().end(),
                             [](const auto &record) { return record->Status != usUnmodified; }));
}

TUpdateStatus TClientDataSet::UpdateStatus() const
{
    const TRecord *record = ActiveRecord();
    return record ? record->Status : usUnmodified;
}

void TClientDataSet::CancelUpdates()
{
    CheckActive();
    Cancel();
    const TRecord *current = CurrentRecord();
    // The id is read before RemoveRecords, which may take the current record away. An inserted row
    // is about to vanish, so 0 is passed for it and there is no row to return to.
    const quint64 keep = current && current->Status != usInserted ? current->Id : 0;
    // Inserted rows go first because they have no fetched values to return to; the loop below then
    // meets only modified and deleted rows.
    RemoveRecords([](const TRecord &record) { return record.Status == usInserted; });
    for (const auto &record : Records()) {
        if (record->Status != usUnmodified) {
            // The values must be copied back before Original is cleared, since it is their only
            // source. A deleted row comes back simply by its status becoming usUnmodified.
            SetRowValues(record.get(), record->Original);
            record->Original.clear();
            record->Status = usUnmodified;
            record->ChangeSeq = 0;
        }
    }
    RowsChanged(keep);
}

void TClientDataSet::RevertRecord()
{
    CheckActive();
    Cancel();
    TRecord *record = CurrentRecord();
    if (!record || record->Status == usUnmodified)
        return;
    // Copied out because the record no longer exists after RemoveRecords, and the predicate needs
    // the id while records are being removed.
    const quint64 id = record->Id;
    if (record->Status == usInserted) {
        RemoveRecords([id](const TRecord &r) { return r.Id == id; });
        RowsChanged(0);
        return;
    }
    SetRowValues(record, record->Original);
    record->Original.clear();
    record->Status = usUnmodified;
    record->ChangeSeq = 0;
    RowsChanged(id);
}

// Makes the present values the fetched ones: deleted rows are dropped for good and the others lose
// their Original, so nothing can be undone afterwards. It does not call RowsChanged; ApplyUpdates
// does that itself.
void TClientDataSet::Merge()
{
    RemoveRecords([](const TRecord &record) { return record.Status == usDeleted; });
    for (const auto &record : Records()) {
        record->Original.clear();
        record->Status = usUnmodified;
        record->ChangeSeq = 0;
    }
}

void TClientDataSet::MergeChangeLog()
{
    CheckBrowseMode();
    Merge();
}

// ---- Applying -------------------------------------------------------------------------------------

TDelta TClientDataSet::BuildDelta() const
{
    std::vector<const TRecord *> changed;
    for (const auto &record : Records()) {
        if (record->Status != usUnmodified)
            changed.push_back(record.get());
    }
    // The provider receives changes by ascending ChangeSeq rather than in row order.
    std::sort(changed.begin(), changed.end(),
              [](const TRecord *a, const TRecord *b) { return a->ChangeSeq < b->ChangeSeq; });

    TDelta delta;
    delta.Fields = FieldDefs();
    for (const TRecord *record : changed) {
        const QVariantList values = RowValues(record);
        TDeltaRow row;
        row.RowId = qint64(record->Id);
        if (record->Status == usInserted) {
            row.UpdateKind = ukInsert;
            // Nulls are left out of an insert and the field index travels with each value: a row
            // of null, "Ann", 5 sends {1, "Ann"} and {2, 5}.
            for (int i = 0; i < values.size(); ++i) {
                if (values[i].isValid())
                    row.NewValues.append({i, values[i]});
            }
        } else {
            row.UpdateKind = record->Status == usDeleted ? ukDelete : ukModify;
            row.OldValues = record->Original;
        }
        if (record->Status == usModified) {
            // A modified row sends its changed fields plus its key fields, changed or not. With
            // key field 0 holding 7 and field 1 edited from "Ann" to "Bob", NewValues is {0, 7}
            // and {1, "Bob"}.
            for (int i = 0; i < values.size(); ++i) {
                const bool key = delta.Fields[i].ProviderFlags & pfInKey;
                if (key || !SameFieldValue(record->Original.value(i), values[i]))
                    row.NewValues.append({i, values[i]});
            }
        }
        delta.Rows.append(row);
    }
    return delta;
}

void TClientDataSet::WriteAppliedValues(const QList<TAppliedRow> &applied)
{
    const TFieldDefs &defs = FieldDefs();
    for (const TAppliedRow &row : applied) {
        TRecord *record = RecordById(quint64(row.RowId));
        // RowId is the record Id that BuildDelta sent. Answers for unknown rows are passed over,
        // as are those for deleted rows, which Merge is about to remove.
        if (!record || record->Status == usDeleted)
            continue;
        for (const TDeltaValue &value : row.Values) {
            if (value.Field < 0 || value.Field >= defs.Count())
                continue;
            // The server has already written the row: a value that does not fit is left out
            // rather than failing an apply that succeeded.
            try {
                SetRowValue(record, value.Field,
                            ConvertFieldValue(value.Value, FieldTypeMetaType(defs[value.Field].DataType),
                                              defs[value.Field].Name, FieldValueTypeName(value.Value.userType())));
            } catch (const Exception &e) {
                WriteLog(QStringLiteral("ApplyUpdates: %1").arg(e.message()));
            }
        }
    }
}

int TClientDataSet::ApplyUpdates(int maxErrors)
{
    CheckActive();
    CheckBrowseMode();
    m_lastErrors.clear();
    if (!HasProvider())
        MissingData();
    if (ChangeCount() == 0)
        return 0;
    const TApplyResult result = m_provider->ApplyUpdates(m_providerName, BuildDelta(), maxErrors);
    // Either figure alone is enough to count as failure: an ErrorCount of 3 with one listed error
    // returns 3, and an ErrorCount of 0 with two listed errors returns 2.
    const int errors = std::max(result.ErrorCount, int(result.Errors.size()));
    if (errors > 0) {
        m_lastErrors = result.Errors;
        // The loop walks the local result, so a handler that calls ApplyUpdates again, which
        // clears m_lastErrors, does not disturb it.
        for (const TUpdateError &error : result.Errors) {
            if (OnReconcileError)
                OnReconcileError(*this, error);
        }
        return errors;
    }
    const TRecord *current = CurrentRecord();
    // Unlike in CancelUpdates, an inserted row keeps its id here, because Merge turns it into an
    // ordinary row.
    const quint64 keep = current ? current->Id : 0;
    WriteAppliedValues(result.Applied);
    Merge();
    RowsChanged(keep);
    return 0;
}

TBookmark TClientDataSet::ErrorBookmark(const TUpdateError &error) const
{
    const TRecord *record = RecordById(quint64(error.RowId));
    return record && record->Status != usDeleted ? BookmarkOf(record->Id) : TBookmark();
}

// ---- Files ----------------------------------------------------------------------------------------

QByteArray TClientDataSet::SaveToBytes()
{
    CheckActive();
    CheckBrowseMode();
    return PacketWithChanges().ToJson();
}

void TClientDataSet::LoadFromBytes(const QByteArray &bytes)
{
    TDataPacket packet = TDataPacket::FromJson(bytes);
    Close();
    m_pendingData = std::move(packet);
    try {
        // The previous rows are already closed at this point, so a failure here does not bring
        // them back; only the unused packet is dropped.
        Open();
    } catch (...) {
        m_pendingData.reset();
        throw;
    }
}

void TClientDataSet::SaveToFile(const QString &fileName)
{
    const QByteArray bytes = SaveToBytes();
    QSaveFile file(fileName);
    // The tests run in order and stop at the first failure. A short write counts as one, and
    // without commit QSaveFile discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(SvrText(TSvrText::CannotWriteFileBecause, fileName, file.errorString()));
}

void TClientDataSet::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(SvrText(TSvrText::CannotReadFileBecause, fileName, file.errorString()));
    LoadFromBytes(file.readAll());
}
