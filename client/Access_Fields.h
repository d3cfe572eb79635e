#pragma once

// The field adaptation screens run before they open their data sets on a file-engine database.
//
// Every text field holds Unicode on both engines and a designed field binds to either engine's
// columns as it is, so the adaptation keeps every field, in its place and with all its
// properties.

#include <QList>
#include <QString>

class TClientDataSet;
class TDataSet;
class TField;

// Adapts the closed data sets of a screen to the session's engine (IsAccess): every field stays
// as designed.
void ConvertFieldsForAccess(const QList<TClientDataSet *> &DataSets);

// Creates one data field named FieldName in the data set, of the class AccessClass names when
// IsAccess and SqlClass otherwise (an empty SqlClass with AccessClass "TWideStringField" means
// "TStringField"). Recognised names, in any letter case: "TWideStringField" and "TStringField"
// (text of Size characters), "TMemoField", "TWideMemoField", "TWordField", "TSmallintField",
// "TBooleanField", "TIntegerField" and "TBCDField" (an exact amount). Any other name creates
// nothing and returns nullptr.
TField *AddPersistentField(TDataSet &DataSet, const QString &FieldName, const QString &AccessClass,
                           const QString &SqlClass, int Size);
