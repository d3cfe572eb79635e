/*
 * Works out a lease's tax amounts, its period and end date, its default notes and the SQL that
 * reads it with its names. The functions keep no state: figures come in as arguments and go back
 * through references or return values. The tax functions share one path, TaxAmount for each amount
 * and Total last, so that the total agrees with the amounts beside it. SpanMonths serves both the
 * period and the second note, and ContractSqlFor adds its condition to the text of ContractSql.
 */
#include "client/lease/Lease_Rules.h"

#include "core/Pellix11_DateInt.h"

namespace {

const Money Hundred(100);

void Total(TLeaseTaxes &t)
{
    // A rent of 1000 with amounts of 150, 50 and 25 gives 1225. The amounts must be up to date
    // before this runs.
    t.total = t.rent + t.vat + t.tourism + t.balady;
}

} // namespace

Money TaxAmount(Money base, Money percent)
{
    return Money::mulDiv(base, percent, 100);
}

bool RecomputeLeaseTaxes(TLeaseTaxes &t, const QString &changedField)
{
    const QString field = changedField.toLower();
    // Without a positive rent the VAT keeps the amount it has. In the rent branch the other two
    // are computed whatever the rent, so a rent of 0 makes them 0.
    const bool rentSet = t.rent > Money();
    if (field == QLatin1String("rental_val")) {
        if (rentSet)
            t.vat = TaxAmount(t.rent, t.vatPercent);
        t.tourism = TaxAmount(t.rent, t.tourismPercent);
        t.balady = TaxAmount(t.rent, t.baladyPercent);
    } else if (field == QLatin1String("added_tax_perc") || field == QLatin1String("added_tax_perc2")) {
        if (rentSet)
            t.vat = TaxAmount(t.rent, t.vatPercent);
        t.tourism = TaxAmount(t.rent, t.tourismPercent);
    } else if (field == QLatin1String("tax_balady_perc")) {
        if (rentSet)
            t.balady = TaxAmount(t.rent, t.baladyPercent);
    } else {
        // The total is left alone too, so on false the caller has no new figures to show.
        return false;
    }
    Total(t);
    return true;
}

void RecomputeAllLeaseTaxes(TLeaseTaxes &t)
{
    t.vat = TaxAmount(t.rent, t.vatPercent);
    t.tourism = TaxAmount(t.rent, t.tourismPercent);
    t.balady = TaxAmount(t.rent, t.baladyPercent);
    Total(t);
}

int SpanMonths(int date1, int date2)
{
    int years = 0, months = 0, days = 0;
    DateIntSpan(date1, date2, years, months, days);
    // A span of 1 year, 2 months and 10 days gives 14.
    return years * 12 + months;
}

void CompleteLeasePeriod(int dateIn, int &period, int &dateOut, TLeaseDateEntry entry)
{
    // This has to come first: with a period above 0 the next step would replace the early end by a
    // computed one, and the save would have nothing left to refuse.
    if (entry == TLeaseDateEntry::EndOrSave && dateIn > 0 && dateOut > 0 && dateOut < dateIn)
        return;
    // A period that is set wins, even over an end just entered: with a period of 12, an end 6
    // months after the start moves to 12 months after it.
    if (dateIn > 0 && period > 0)
        dateOut = IncMonthInt(dateIn, period);
    else if (dateIn > 0 && dateOut >= dateIn && period == 0)
        period = SpanMonths(dateIn, dateOut);
}

QString EndLeaseQuestion(bool arabic)
{
    return arabic ? QStringLiteral("سيتم انهاء التعاقد") : QStringLiteral("Lease will be ended ");
}

QString LeaseNote1(const QString &unitType, int unitId, const QString &section, const QString &areaName)
{
    return QStringLiteral("ايجار ") + unitType + QStringLiteral(" رقم ") + QString::number(unitId) + QStringLiteral(" ")
        + QStringLiteral("فى حى  ") + section + QStringLiteral(" ") + areaName + QStringLiteral(" ");
}

QString LeaseNote2(int dateIn, int dateOut)
{
    return QStringLiteral("للسنة  ") + QString::number(DateIntYear(dateIn)) + QStringLiteral("لمدة (")
        + QString::number(SpanMonths(dateOut, dateIn)) + QStringLiteral(") شهر ") + QStringLiteral(" من ")
        + DateIntToShownText(dateIn) + QStringLiteral(" الى  ") + DateIntToShownText(dateOut);
}

QString LeaseNote3()
{
    return QStringLiteral("تحويل بنكى");
}

QString EstateRemarksSql(int estateId)
{
    return QStringLiteral("SELECT Estates.[Section], Estates.Address as Estatesadress, [Areas].Name_a as AreaName,"
                          " [Areas].Name_e as AreaNameE, Estate_Types.Name_a as unittype\r\n"
                          "FROM (Estates LEFT JOIN [Areas] ON (Estates.[Area_id] =[Areas].[Area_id] ))"
                          " LEFT JOIN Estate_Types ON (Estates.[Type_id] =[Estate_Types].[Type_Id] )\r\n"
                          "where Estates.Estate_id=")
        + QString::number(estateId);
}

QString ContractSql()
{
    // Each Lists alias is tied to its own List_Id, without which an Item_Id would also match rows
    // of other lists. The left joins keep a lease whose unit or tenant is not found. The area is
    // the tenant's and L5 is the unit's status. Each join closes one parenthesis opened before
    // Lease, so a join added needs one more there.
    return QStringLiteral(
        "SELECT Lease.*, Units.Floor_Id, Units.Rooms, Units.Paths, Tenants.VAT_NO, Tenants.Build_No,"
        " Tenants.street_Name, Tenants.District, Tenants.City, Tenants.Country, Tenants.Postal_code,"
        " Tenants.Aditional_No, [L1].[Name_a] AS UnitStyleNameA, [L1].[Name_e] AS UnitStyleNameE,"
        " [L2].[Name_a] AS UnitTypeNameA, [L2].[Name_e] AS UnitTypeNameE,"
        " [Tenants].[Name_a] AS TenantNameA, [Tenants].[Name_e] AS TenantNameE, [Tenants].[Id_No],"
        " [L3].[Name_a] AS IdtypeNameA, [L3].[Name_e] AS IdtypeNameE, [Tenants].[Exp_date],"
        " [Tenants].[Issue_place], [L4].[Name_a] AS NationNameA, [L4].[Name_e] AS NationNameE,"
        " [Tenants].[Area_id], [Areas].[Name_a] AS AreaNameA, [Areas].[Name_e] AS AreaNameE,"
        " [Sponsers].[Name_a] AS SponsorNameA, [Sponsers].[Name_e] AS SponsorNameE, [secUsers].[User_name],"
        " [Estates].[Section], [Estates].[Address], [L5].[Name_a] AS StatusNameA, [L5].[Name_e] AS StatusNameE\r\n"
        "FROM (((((((((((Lease"
        " LEFT JOIN Units ON ((Lease.Unit_id =Units.Unit_Id) and (Lease.Estate_id =Units.Estate_id)))"
        " LEFT JOIN Lists AS L1 ON ((Units.Unit_style= [L1].[Item_Id]) and ([L1].[List_Id] =7)))"
        " LEFT JOIN Lists AS L2 ON ((Units.Unit_type= [L2].[Item_Id]) and ([L2].[List_Id] =6)))"
        " LEFT JOIN Tenants ON (Lease.Tenant_id=[Tenants].[Tenant_id]))"
        " LEFT JOIN Lists AS L3 ON ((Tenants.Id_type= [L3].[Item_Id]) and ([L3].[List_Id] =4)))"
        " LEFT JOIN Lists AS L4 ON ((Tenants.Nation_id= [L4].[Item_Id]) and ([L4].[List_Id] =3)))"
        " LEFT JOIN [Areas] ON ([Tenants].[Area_id]=[Areas].[Area_id]))"
        " LEFT JOIN [Sponsers] ON (Lease.Sponser_ID = [Sponsers].[Sponser_id]))"
        " LEFT JOIN [secUsers] ON ([Lease].[User_id] =[secUsers].[User_id]))"
        " LEFT JOIN [Estates] ON (Lease.Estate_id=[Estates].[Estate_id]))"
        " LEFT JOIN Lists AS L5 ON (([Units].[Status]= [L5].[Item_Id]) and ([L5].[List_Id] =5)))");
}

QString ContractSqlFor(int leaseId)
{
    return ContractSql() + QStringLiteral(" Where ([Lease].[Lease_ID]=") + QString::number(leaseId)
        + QStringLiteral(")");
}

QString ContractPhone(const QString &leasePhone, const QString &tenantMobile, const QString &tenantPhone)
{
    // "0" is what the server's look-up answers for a tenant without the number: no number.
    for (const QString &phone : {leasePhone, tenantMobile, tenantPhone}) {
        // A lease phone of blanks, a mobile of "0" and a telephone of " 123 " give "123".
        if (!phone.trimmed().isEmpty() && phone.trimmed() != QLatin1String("0"))
            return phone.trimmed();
    }
    return QString();
}
