/*
 * Builds single data fields at run time from a class name, choosing between two names by the
 * session's engine flag IsAccess. AddPersistentField picks the name, NewFieldOfClass turns it into
 * an object, and the field is then named and attached to the data set. ConvertFieldsForAccess
 * leaves its data sets untouched.
 */
#include "client/Access_Fields.h"

#include "client/Server_Calls.h"
#include "data/ClientDataSet.h"
#include "data/Fields.h"

namespace {

TField *NewFieldOfClass(const QString &className, int size)
{
    // The name is lowered once, so the literals below must stay in lower case to match.
    const QString name = className.toLower();
    if (name == QLatin1String("twidestringfield") || name == QLatin1String("tstringfield")) {
        auto *field = new TStringField;
        field->SetSize(size);
        return field;
    }
    if (name == QLatin1String("tmemofield") || name == QLatin1String("twidememofield"))
        return new TMemoField;
    if (name == QLatin1String("twordfield") || name == QLatin1String("tintegerfield"))
        return new TIntegerField;
    if (name == QLatin1String("tsmallintfield"))
        return new TSmallintField;
    if (name == QLatin1String("tbooleanfield"))
        return new TBooleanField;
    if (name == QLatin1String("tbcdfield"))
        return new TCurrencyField;
    return nullptr;
}

} // namespace

void ConvertFieldsForAccess(const QList<TClientDataSet *> &DataSets)
{
    // Nothing to swap: see the header. The routine stays the one place a screen adapts its
    // fields to the engine.
    Q_UNUSED(DataSets);
}

TField *AddPersistentField(TDataSet &DataSet, const QString &FieldName, const QString &AccessClass,
                           const QString &SqlClass, int Size)
{
    // With IsAccess false and an empty SqlClass, an AccessClass of "TMemoField" leaves className
    // empty, so the result is nullptr.
    QString className = IsAccess ? AccessClass : SqlClass;
    if (!IsAccess && SqlClass.isEmpty()
        && AccessClass.compare(QLatin1String("TWideStringField"), Qt::CaseInsensitive) == 0)
        className = QStringLiteral("TStringField");
    TField *field = NewFieldOfClass(className, Size);
    if (!field)
        return nullptr;
    field->SetFieldName(FieldName);
    field->SetFieldKind(fkData);
    // Attached last, once name and kind are set; an unrecognised name has already returned and
    // leaves DataSet unchanged.
    field->SetDataSet(&DataSet);
    return field;
}
