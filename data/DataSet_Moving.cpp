/*
 * Moves the current row and finds rows by number, bookmark or field values. The moves settle a
 * pending edit first, since that can change the rows and the cursor, then work out a target and
 * hand it to ScrollTo, which sets the position and tells observers and events; MoveBy first offers
 * the step to StepQuietly. Locate and Lookup share one search: LocateValues converts the key, and
 * FindRow tries an index, then a scan of one column, then a comparison row by row.
 */
#include "data/DataSet.h"

#include "core/Error_Kinds.h"
#include "data/DataColumn_p.h"
#include "data/DataSetIndex_p.h"
#include "data/DataSet_p.h"
#include "data/FieldValue.h"

#include <algorithm>

// ---- Moving ---------------------------------------------------------------------------------------

void TDataSet::ScrollTo(int row, bool bof, bool eof)
{
    // A handler that raises here stops the move before anything has changed.
    Fire(BeforeScroll);
    const int old = m_cur;
    m_cur = row;
    m_bof = bof;
    m_eof = eof;
    TrackActive();
    if (old != m_cur) {
        // Calculated values of the row arrived at are marked stale, so they are worked out again
        // at the next read.
        TRecord *record = m_calcCount > 0 ? CurrentRecord() : nullptr;
        if (record)
            record->CalcValid = false;
        Notify([&](TDataSetObserver *o) { o->Scrolled(*this, m_cur - old); });
    }
    Fire(AfterScroll);
}

void TDataSet::First()
{
    CheckActive();
    CheckBrowseMode();
    ScrollTo(m_view.empty() ? -1 : 0, true, m_view.empty());
}

void TDataSet::Last()
{
    CheckActive();
    CheckBrowseMode();
    // An empty view gives -1, the value of m_cur for no row.
    ScrollTo(int(m_view.size()) - 1, m_view.empty(), true);
}

// Returns how far the cursor really moved, which is less than asked at either end. When
// StepQuietly returns true the step is done and the rest is skipped.
int TDataSet::MoveBy(int distance)
{
    if (StepQuietly(distance))
        return distance;
    CheckActive();
    if (IsEditing(m_state))
        CheckBrowseMode();
    const int count = int(m_view.size());
    if (count == 0) {
        ScrollTo(-1, true, true);
        return 0;
    }
    if (distance == 0)
        return 0;
    int target = m_cur;
    bool bof = false;
    bool eof = false;
    if (distance > 0) {
        // Added in 64 bits so that a huge distance cannot overflow. In five rows from row 3, a
        // distance of 4 wants 7, lands on 4, sets eof and returns 1.
        const qint64 wanted = qint64(m_cur) + distance;
        target = int(std::min<qint64>(wanted, count - 1));
        // Landing exactly on the last row leaves eof false; only a step past it sets the flag, so
        // a loop until eof still handles the last row.
        eof = wanted > count - 1;
    } else {
        const qint64 wanted = qint64(m_cur) + distance;
        target = int(std::max<qint64>(wanted, 0));
        bof = wanted < 0;
    }
    const int moved = target - m_cur;
    ScrollTo(target, bof, eof);
    return moved;
}

int TDataSet::RecNo() const
{
    return Active() && m_cur >= 0 ? m_cur + 1 : 0;
}

void TDataSet::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    // A number out of range is ignored, but a pending edit has been settled by then.
    if (recNo < 1 || recNo > int(m_view.size()))
        return;
    ScrollTo(recNo - 1, false, false);
}

int TDataSet::RecordCount() const
{
    // The row being inserted is in m_view but not counted: five posted rows and a new one give 5.
    return int(m_view.size()) - (m_state == dsInsert ? 1 : 0);
}

TBookmark TDataSet::GetBookmark() const
{
    const TRecord *record = m_state == dsInsert ? m_edit.get() : CurrentRecord();
    // Names the record by its Id and not by its row number, so it still fits after a sort or an
    // insert above it.
    return Active() && record ? TBookmark(this, record->Id) : TBookmark();
}

bool TDataSet::BookmarkValid(const TBookmark &bookmark) const
{
    if (bookmark.m_owner != this || !Active())
        return false;
    const TRecord *record = RecordById(bookmark.m_id);
    // A record that exists but is not shown, such as one the filter hides, makes the bookmark
    // invalid.
    return record && ViewIndexOf(record) >= 0;
}

void TDataSet::GotoBookmark(const TBookmark &bookmark)
{
    CheckActive();
    CheckBrowseMode();
    const int row = bookmark.m_owner == this ? ViewIndexOf(RecordById(bookmark.m_id)) : -1;
    if (row < 0)
        throw EProgramError(QStringLiteral("Record not found"));
    ScrollTo(row, false, false);
}

// Brings the key to the types of the fields, one value per field. The result points into either
// values or converted, so both must outlive it. A single value of the right type is passed on
// without a copy; a count that does not match raises.
std::span<const QVariant> TDataSet::LocateValues(const QList<TField *> &fields, const QVariant &values,
                                                 TKeyValues &converted) const
{
    const int type = values.userType();
    if (fields.size() == 1 && (!values.isValid() || type == FieldTypeMetaType(fields[0]->DataType())))
        return std::span<const QVariant>(&values, 1); // one value, null or of its field's type
    const bool many = type == QMetaType::QVariantList;
    const QVariantList list = many ? values.toList() : QVariantList();
    const std::span<const QVariant> given = many ? std::span<const QVariant>(list.constData(), size_t(list.size()))
                                                 : std::span<const QVariant>(&values, 1);
    if (qsizetype(given.size()) != fields.size())
        throw EProgramError(QStringLiteral("%1 values given for %2 fields").arg(given.size()).arg(fields.size()));
    converted.clear();
    for (int i = 0; i < fields.size(); ++i) {
        const TField *field = fields[i];
        const QVariant &value = given[size_t(i)];
        const int metaType = FieldTypeMetaType(field->DataType());
        if (!value.isValid() || value.userType() == metaType)
            converted.append(value); // null, or of the field's type already: nothing to convert
        else
            converted.append(
                ConvertFieldValue(value, metaType, field->FieldName(), FieldValueTypeName(value.userType())));
    }
    return converted;
}

// Locates on a field set: the first one scans, the second builds an index over the rows shown,
// and later ones look up in it until the rows shown or their values change (DropIndexes,
// KeepIndexesAfterEdit). A partial key, a calculated or lookup field and the rows during an
// insert are always scanned.
TDataSetIndex *TDataSet::IndexFor(const QList<TField *> &fields, TLocateOptions options) const
{
    if ((options & loPartialKey) || m_state == dsInsert || !TDataSetIndex::CanIndex(fields))
        return nullptr;
    const bool caseInsensitive = options & loCaseInsensitive;
    const auto it = std::find_if(m_indexes.begin(), m_indexes.end(), [&](const auto &index) {
        return index->Fields() == fields && index->CaseInsensitive() == caseInsensitive;
    });
    // Field order and case handling are part of the match, so ID;Name and Name;ID get separate
    // indexes. This first call only registers the index, and the caller scans.
    if (it == m_indexes.end()) {
        m_indexes.push_back(std::make_unique<TDataSetIndex>(fields, caseInsensitive));
        return nullptr;
    }
    TDataSetIndex &index = **it;
    if (!index.Tried()) {
        index.Build(int(m_view.size()), [&](int row, int field) {
            // Here field is the position in fields, not a column number.
            return m_columns[size_t(fields[field]->m_slot)].Value(m_view[size_t(row)].Slot);
        });
    }
    return index.Built() ? &index : nullptr;
}

void TDataSet::DropIndexes()
{
    m_indexes.clear();
}

// After a posted edit: an index whose fields kept their key stays when the row kept its place.
void TDataSet::KeepIndexesAfterEdit(const TRecord *record, const QVariantList &before, int oldRow)
{
    if (m_indexes.empty())
        return;
    // The indexes are built over row numbers, so a row that moved or left the view makes them all
    // useless.
    if (m_cur != oldRow || CurrentRecord() != record) {
        DropIndexes();
        return;
    }
    // After an edit of Name alone, an index on ID stays and one on Name goes. before holds the
    // values by column, which m_slot can address because only data fields are indexed.
    std::erase_if(m_indexes, [&](const auto &index) {
        const QList<TField *> &fields = index->Fields();
        return !index->SameKey([&](int field) { return before[fields[field]->m_slot]; },
                               [&](int field) { return RowValue(record, fields[field]->m_slot); });
    });
}

int TDataSet::FindRow(const QList<TField *> &fields, std::span<const QVariant> values, TLocateOptions options) const
{
    if (TDataSetIndex *index = IndexFor(fields, options)) {
        int row = -1;
        // When Find returns false the index gives no answer and the scans below decide.
        if (index->Find(values, row))
            return row;
    }
    if (const TDataColumn *column = ScanColumn(fields, values, options)) {
        const TRecord *edit = m_edit.get();
        // Slot -1 keeps the row being inserted out of the scan. An edited row is compared by its
        // stored values, as its edit is not in m_view.
        return column->FindEqual(
            int(m_view.size()),
            [&](int row) { return m_view[size_t(row)].Record == edit ? -1 : m_view[size_t(row)].Slot; }, values[0],
            options & loCaseInsensitive);
    }
    for (int row = 0; row < int(m_view.size()); ++row) {
        TRecord *record = m_view[size_t(row)].Record;
        if (record == m_edit.get())
            continue; // the row being inserted is not posted yet
        bool match = true;
        for (int i = 0; i < fields.size() && match; ++i)
            match = Matches(record, fields[i], values[i], options);
        if (match)
            return row;
    }
    return -1;
}

// The column a locate on one data field scans in one pass (see TDataColumn::FindEqual): the key is
// of the column's type and is not a partial text; nullptr otherwise.
const TDataColumn *TDataSet::ScanColumn(const QList<TField *> &fields, std::span<const QVariant> values,
                                        TLocateOptions options) const
{
    if (fields.size() != 1 || fields[0]->FieldKind() != fkData || !values[0].isValid()
        || ((options & loPartialKey) && values[0].userType() == QMetaType::QString))
        return nullptr;
    const TDataColumn &column = m_columns[size_t(fields[0]->m_slot)];
    return values[0].metaType() == column.Type() ? &column : nullptr;
}

// Whether a row holds a located value (see Locate): data fields compare in their column.
bool TDataSet::Matches(TRecord *record, const TField *field, const QVariant &key, TLocateOptions options) const
{
    const bool caseInsensitive = options & loCaseInsensitive;
    const bool partial = (options & loPartialKey) && key.userType() == QMetaType::QString;
    if (field->FieldKind() == fkData && !partial) {
        const TDataColumn &column = m_columns[size_t(field->m_slot)];
        // Besides comparing equal, both sides must be null or both not null, so a null field does
        // not match a key of 0 or an empty text.
        return column.Compare(record->Slot, key, caseInsensitive) == 0 && column.IsNull(record->Slot) != key.isValid();
    }
    const QVariant value = RecordValue(record, field);
    // The key "Sm" finds "Smith". A null value falls through to the full comparison and does not
    // match.
    if (partial && value.isValid())
        return value.toString().startsWith(key.toString(), caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return CompareFieldValues(value, key, caseInsensitive) == 0 && value.isValid() == key.isValid();
}

// Returns false without moving when no row matches, though a pending edit has been settled by
// then. A found row is scrolled to with both end flags off, even when it is the first or last.
bool TDataSet::Locate(const QString &keyFields, const QVariant &keyValues, TLocateOptions options)
{
    CheckActive();
    CheckBrowseMode();
    const QList<TField *> fields = KeyFieldList(keyFields); // a copy: OnCalcFields may locate too
    TKeyValues converted;
    const int row = FindRow(fields, LocateValues(fields, keyValues, converted), options);
    if (row < 0)
        return false;
    ScrollTo(row, false, false);
    return true;
}

// Reads from another row without moving and without posting a pending edit. The key must match in
// full and in case. One result field gives its value, several give a list, and no match gives an
// invalid variant, which a null in a single result field gives too.
QVariant TDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields)
{
    CheckActive();
    const QList<TField *> fields = KeyFieldList(keyFields);
    const QList<TField *> results = FieldList(resultFields);
    TKeyValues converted;
    const int row = FindRow(fields, LocateValues(fields, keyValues, converted), 0);
    if (row < 0)
        return QVariant();
    QVariantList values;
    for (const TField *field : results)
        values.append(RecordValue(m_view[size_t(row)].Record, field));
    return values.size() == 1 ? values.first() : QVariant(values);
}
