/*
 * Supplies the grid tests with a ready-made data chain: field definitions and rows go into a fake
 * provider, a client data set reads from it, and a data source stands on top for a grid. Units
 * does this wiring in its constructor and also fills the small lookup table, but makes no Open
 * call on Data, which is left to the test. AddColumn then binds grid columns to the fields by
 * name.
 */
#pragma once

// The units table the grid tests show: a client data set over a provider, with Arabic and English
// names, a money rent, a floating-point area, an integer room count, a Boolean, and a lookup of
// the unit type from a second data set.

#include "support/DataTestData.h"
#include "support/FakeProvider.h"

#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/Fields.h"
#include "widgets/DBGridBase.h"

#include <QList>
#include <QVariant>

namespace gridtest {

inline TFieldDefs UnitFields()
{
    TFieldDefs defs;
    // Marks the key field; the |= keeps whatever flags the new definition already has.
    defs.Add(QStringLiteral("Unit_id"), ftInteger).ProviderFlags |= pfInKey;
    defs.Add(QStringLiteral("Name_a"), ftString, 30);
    defs.Add(QStringLiteral("Name_e"), ftString, 30);
    defs.Add(QStringLiteral("Rent"), ftCurrency);
    defs.Add(QStringLiteral("Area"), ftFloat);
    defs.Add(QStringLiteral("Rooms"), ftInteger);
    defs.Add(QStringLiteral("Furnished"), ftBoolean);
    defs.Add(QStringLiteral("Type_id"), ftInteger);
    return defs;
}

// The values follow the order of UnitFields, so a field added or moved there needs the same change
// here.
inline QList<QVariantList> UnitRows()
{
    // Rent comes in as text, so no binary double stands between the literal and the money value.
    // Rooms is a QVariant so that the second row can leave it null.
    const auto row = [](int id, const char *arabic, const char *english, const char *rent, double area, QVariant rooms,
                        bool furnished, int type) {
        return QVariantList{id,
                            QString::fromUtf8(arabic),
                            QString::fromUtf8(english),
                            QVariant::fromValue(datatest::M(rent)),
                            area,
                            rooms,
                            furnished,
                            type};
    };
    return {
        row(1, "شقة الملز", "Malaz flat", "1500.25", 120.5, 3, true, 1),
        row(2, "محل العليا", "Olaya shop", "2500.5", 80.25, QVariant(), false, 2),
        row(3, "فيلا النخيل", "Palm villa", "9000", 400, 6, false, 1),
        row(4, "مكتب الورود", "Roses office", "1200.1", 55, 2, true, 2),
    };
}

// Source is built from the address of Data and so follows it. Members are destroyed in reverse
// order, so Provider and Types outlive the Data that refers to them.
struct Units
{
    FakeProvider Provider;
    TClientDataSet Types;
    TClientDataSet Data;
    TDataSource Source{&Data};
    TStringField *TypeName = nullptr;

    // Rows given by a test must keep the field order of UnitFields.
    explicit Units(const QList<QVariantList> &rows = UnitRows())
    {
        Types.FieldDefs().Add(QStringLiteral("Type_id"), ftInteger);
        Types.FieldDefs().Add(QStringLiteral("Type_name"), ftString, 20);
        Types.CreateDataSet();
        for (const auto &[id, name] : {std::pair{1, "Residential"}, {2, "Commercial"}}) {
            Types.Append();
            Types.FieldByName(QStringLiteral("Type_id"))->SetAsInteger(id);
            Types.FieldByName(QStringLiteral("Type_name"))->SetAsString(QString::fromLatin1(name));
            Types.Post();
        }
        // The lookup takes Type_id of the unit, finds the same Type_id in Types and shows its
        // Type_name: unit 2 has type 2, hence "Commercial".
        TypeName = new TStringField(&Data);
        TypeName->SetFieldName(QStringLiteral("TypeName"));
        TypeName->SetFieldKind(fkLookup);
        TypeName->SetLookupDataSet(&Types);
        TypeName->SetKeyFields(QStringLiteral("Type_id"));
        TypeName->SetLookupKeyFields(QStringLiteral("Type_id"));
        TypeName->SetLookupResultField(QStringLiteral("Type_name"));
        Provider.SetTable(QStringLiteral("Units"), UnitFields(), rows);
        Data.SetProvider(&Provider);
        // Has to be the name under which the table was given to the provider.
        Data.SetProviderName(QStringLiteral("Units"));
    }

    TField *Field(const char *name) const { return Data.FieldByName(QString::fromLatin1(name)); }
};

// A column of the field (by language) with its two captions and its width.
inline TxGridColumn *AddColumn(TxDBGridBase *grid, const char *field_a, const char *field_e, const char *arabic,
                               const char *english, int width)
{
    // Field names are read as Latin-1 and captions as UTF-8, because the captions hold Arabic
    // text.
    TxGridColumn *column = grid->AddColumn();
    column->SetFieldName_a(QString::fromLatin1(field_a));
    column->SetFieldName_e(QString::fromLatin1(field_e));
    column->SetTitleCaption_a(QString::fromUtf8(arabic));
    column->SetTitleCaption_e(QString::fromUtf8(english));
    column->SetWidth(width);
    return column;
}

} // namespace gridtest
