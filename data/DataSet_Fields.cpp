/*
 * Keeps the list of fields, finds them by name and ties them to the columns of the loaded data.
 * BindFields gives each field its m_slot and creates default fields for columns that have none;
 * UnbindFields undoes both, leaving the fields added through AddField in the list but unbound.
 * Lists that hold field pointers, such as the key field list, the sort fields and the locate
 * indexes, are dropped whenever a field goes.
 */
#include "data/DataSet.h"

#include "core/Error_Kinds.h"
#include "data/DataSetFilter_p.h"
#include "data/DataSet_p.h"
#include "data/Fields.h"

namespace {

// Empty parts are skipped and blanks trimmed: "ID; Name;" gives ID and Name, and an empty text
// gives an empty list.
QStringList SplitNames(const QString &names)
{
    QStringList out;
    for (const QString &name : names.split(QLatin1Char(';'))) {
        if (!name.trimmed().isEmpty())
            out.append(name.trimmed());
    }
    return out;
}

} // namespace

// ---- Fields -----------------------------------------------------------------------------------

TField *TDataSet::FindField(const QString &name) const
{
    for (TField *field : m_fields) {
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field;
    }
    return nullptr;
}

TField *TDataSet::FieldByName(const QString &name) const
{
    TField *field = FindField(name);
    if (!field)
        throw EProgramError(QStringLiteral("Field '%1' not found").arg(name));
    return field;
}

// Refused while open, since slots are handed out by BindFields. A field without a name is accepted
// and skips the duplicate check.
void TDataSet::AddField(TField *field)
{
    if (Active())
        throw EProgramError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (!field->FieldName().isEmpty() && FindField(field->FieldName()))
        throw EProgramError(QStringLiteral("Duplicate field name '%1'").arg(field->FieldName()));
    m_fields.append(field);
    field->m_dataSet = this;
    ForgetKeyFields();
}

void TDataSet::RemoveField(TField *field)
{
    // Indexes, key list and sort fields hold plain pointers to fields and would otherwise keep one
    // to a field about to be deleted.
    DropIndexes();
    ForgetKeyFields();
    m_fields.removeOne(field);
    m_indexFields.removeAll(field);
    field->m_dataSet = nullptr;
    // A field taken away (destroyed) while it reads a column leaves the column's readers.
    if (field->m_activeSlot != &TFieldStorage::NoSlot) {
        BindStorage();
        field->m_storage = TFieldStorage::Unbound;
        field->m_activeSlot = &TFieldStorage::NoSlot;
    }
}

void TDataSet::NotifyLayoutChanged()
{
    if (Active())
        Notify([this](TDataSetObserver *o) { o->LayoutChanged(*this); });
}

// Remembers the last list of names, so repeated locates on the same fields skip the parsing. The
// reference shows other fields after a call with other names; copy the list to keep it.
const QList<TField *> &TDataSet::KeyFieldList(const QString &names) const
{
    if (!m_keyFieldNames || *m_keyFieldNames != names) {
        m_keyFields = FieldList(names); // raises for an unknown name, keeping nothing
        m_keyFieldNames = names;
    }
    return m_keyFields;
}

QList<TField *> TDataSet::FieldList(const QString &names) const
{
    QList<TField *> fields;
    for (const QString &name : SplitNames(names))
        fields.append(FieldByName(name));
    return fields;
}

void TDataSet::BindFields()
{
    ForgetKeyFields();
    m_calcCount = 0;
    for (TField *field : std::as_const(m_fields)) {
        if (field->FieldKind() != fkData) {
            // Fields without a column are numbered on their own. ID, a calculated Total and Name
            // over the columns ID, Name get the slots 0, 0 and 1, so m_slot means a column only
            // for fkData.
            field->m_slot = m_calcCount++;
            continue;
        }
        const int def = m_fieldDefs.IndexOf(field->FieldName());
        if (def < 0)
            throw EProgramError(QStringLiteral("Field '%1' not found").arg(field->FieldName()));
        const TFieldType type = m_fieldDefs[def].DataType;
        // Field types may differ as long as their values are stored as the same meta type.
        if (FieldTypeMetaType(type) != FieldTypeMetaType(field->DataType())) {
            throw EProgramError(QStringLiteral("Type mismatch for field '%1', expecting: %2 actual: %3")
                                    .arg(field->FieldName(), FieldTypeName(field->DataType()), FieldTypeName(type)));
        }
        field->m_slot = def;
    }
    for (int i = 0; i < m_fieldDefs.Count(); ++i) {
        const TFieldDef &def = m_fieldDefs[i];
        const TField *existing = FindField(def.Name);
        // A column whose name belongs to a calculated or lookup field cannot get a field of its
        // own, and the binding raises.
        if (existing && existing->FieldKind() == fkData)
            continue;
        if (existing)
            throw EProgramError(QStringLiteral("Duplicate field name '%1'").arg(def.Name));
        TField *field = CreateField(def.DataType);
        if (!field)
            throw EProgramError(QStringLiteral("Field '%1' is of an unknown type").arg(def.Name));
        field->m_fieldName = def.Name;
        field->m_size = def.Size;
        field->m_required = def.Required;
        field->m_readOnly = def.ReadOnly;
        // Marks the field for UnbindFields to delete.
        field->m_defaultField = true;
        field->m_slot = i;
        field->m_dataSet = this;
        m_fields.append(field);
    }
    TrackQuiet();
}

void TDataSet::UnbindFields()
{
    for (TField *field : std::as_const(m_fields))
        field->m_slot = -1;
    BindStorage();
    // RemoveField takes entries out of m_fields, so the loop walks a copy.
    const QList<TField *> fields = m_fields;
    for (TField *field : fields) {
        if (field->m_defaultField) {
            RemoveField(field);
            delete field;
        }
    }
    m_calcCount = 0;
    TrackQuiet();
    m_indexFields.clear();
    m_filterExpr.reset();
    DropIndexes();
}
