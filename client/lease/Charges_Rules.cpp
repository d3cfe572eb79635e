/*
 * Holds what differs between damages and maintenance, and the rules that need no window: the SQL
 * for lists, single rows and pickers, and the check of a row before it is saved. ChargeListSql is
 * the base that ChargeDetailSql and ChargeFilteredSql extend with a condition. The functions keep
 * no state; the only shared data are the two constant member tables reached through ChargeMembers.
 */
#include "client/lease/Charges_Rules.h"

#include "client/lease/Lease_Rules.h"
#include "client/master/Master_Rules.h"
#include "core/Pellix11.h"

namespace {

// The values are matched to the members of TChargeMembers by position, and all are strings, so two
// swapped entries would still compile. Damages have no end date; callers detect that with
// isEmpty().
const TChargeMembers kDamage{
    QStringLiteral("Damages"),
    QStringLiteral("Damage_id"),
    QStringLiteral("Damage_date"),
    QString(),
    QStringLiteral("DamageDescription_a"),
    QStringLiteral("DamageDescription_e"),
    QStringLiteral("Damages_Details"),
    QStringLiteral("Damages_List"),
    QStringLiteral("بيانات التلفيات"),
    QStringLiteral("Damages Details"),
    QStringLiteral("قائمة التلفيات"),
    QStringLiteral("Damages list"),
    QStringLiteral("12"),
};

// The table and key names also stand literally in ChargeListSql and ChargeDetailSql, so a change
// has to be made in both places.
const TChargeMembers kMaintenance{
    QStringLiteral("Mantenance"),
    QStringLiteral("Mantain_id"),
    QStringLiteral("Mantain_date"),
    QStringLiteral("Mantain_End_Date"),
    QStringLiteral("Mantain_Description"),
    QString(),
    QStringLiteral("Maintenance_Details"),
    QStringLiteral("Maintenance_List"),
    QStringLiteral("بيانات الصيانة"),
    QStringLiteral("Maintenance  Details"),
    QStringLiteral("قائمة الصيانة"),
    QStringLiteral("Maintenance list"),
    QStringLiteral("15"),
};

// prefix + the number + suffix for a filter holding a number other than 0; empty otherwise.
QString NumberPart(const QString &prefix, const QString &text, const QString &suffix)
{
    // Only the converted integer is put into the SQL, not the typed text.
    const int value = CodeFilterValue(text);
    return value == 0 ? QString() : prefix + QString::number(value) + suffix;
}

} // namespace

// Returns a reference to a constant that lives as long as the program, so callers may hold on to
// it.
const TChargeMembers &ChargeMembers(TChargeKind kind)
{
    return kind == TChargeKind::Damage ? kDamage : kMaintenance;
}

QString ChargeListSql(TChargeKind kind)
{
    return kind == TChargeKind::Damage ? QStringLiteral("Select [Damages].* From [Damages]")
                                       : QStringLiteral("Select * from [Mantenance]");
}

// For damage 7 this gives "Select [Damages].* From [Damages] Where Damage_ID=7"; the blank before
// Where comes from the added part.
QString ChargeDetailSql(TChargeKind kind, int chargeId)
{
    const QString where = kind == TChargeKind::Damage ? QStringLiteral(" Where Damage_ID=")
                                                      : QStringLiteral(" Where [Mantain_id]=");
    return ChargeListSql(kind) + where + QString::number(chargeId);
}

QString ChargeUnitPickSql()
{
    return QStringLiteral("Select [Units].[Unit_id] , [Units].[Floor_id] , [Units].[Rooms] , [Units].[Rent_price]  "
                          "From [Units] ");
}

// Offers only leases of the given unit with Checked_Out=0.
QString ChargeLeasePickSql(int unitId)
{
    return QStringLiteral("Select [Lease].[Lease_id] , [Lease].[Unit_id]  From [Lease] Where (Checked_Out=0)and "
                          "(Unit_id =")
        + QString::number(unitId) + QStringLiteral(")");
}

QString ChargeTenantPickSql()
{
    return QStringLiteral("Select [Tenants].[Tenant_id] , [Tenants].[Name_a] , [Tenants].[Name_e]  From [Tenants]");
}

// The unit is tested first, so a row lacking both unit and description reports NoUnit. When an
// error is returned, post is unchanged.
TChargePostError PrepareChargePost(TChargeKind kind, TChargePost &post, Money currentVatPercent)
{
    if (post.unitId == 0)
        return TChargePostError::NoUnit;
    const bool blankA = IsBlank(post.descriptionA);
    if (kind == TChargeKind::Damage) {
        const bool blankE = IsBlank(post.descriptionE);
        if (blankA && blankE)
            return TChargePostError::NoDescription;
        // One language is enough for a damage: the blank description takes the text of the other.
        if (blankE)
            post.descriptionE = post.descriptionA;
        else if (blankA)
            post.descriptionA = post.descriptionE;
    } else if (blankA) {
        return TChargePostError::NoDescription;
    }
    // Overwrites any percentage already on the row, so saving an older row again gives it the
    // current one. It must precede the next line, which reads it. Quantity plays no part: with
    // cost 100 and quantity 3, the VAT is worked out on 100, not on 300.
    post.vatPercent = currentVatPercent;
    post.vat = TaxAmount(post.cost, post.vatPercent);
    return TChargePostError::None;
}

QString ChargePostErrorText(TChargePostError error, bool arabic)
{
    switch (error) {
    case TChargePostError::None:
        break;
    case TChargePostError::NoUnit:
        return arabic ? QStringLiteral("لابد من اختيار رقم الوحده ") : QStringLiteral("YOu must select Unit ID ");
    case TChargePostError::NoDescription:
        return arabic ? QStringLiteral("لابد من  كتابة الوصف  ") : QStringLiteral("YOu must enter description ");
    }
    return QString();
}

// The tenant is matched through the lease: tenant "12" gives "([Lease_ID] in (Select [Lease_ID]
// from [Lease] where [Tenant_id]=12))", while "0" gives an empty part.
QString ChargeFilterCondition(TChargeKind kind, const TChargeFilter &filter)
{
    const TChargeMembers &members = ChargeMembers(kind);
    QStringList parts = {
        NumberPart(QStringLiteral("([Lease_ID] in (Select [Lease_ID] from [Lease] where [Tenant_id]="), filter.tenant,
                   QStringLiteral("))")),
        CodeFilterPart(QStringLiteral("[Unit_ID]"), filter.unit),
        CodeFilterPart(QLatin1Char('[') + members.dateField + QLatin1Char(']'), filter.date),
    };
    // Damages have no such column, so an endDate in their filter is ignored.
    if (!members.endDateField.isEmpty())
        parts << CodeFilterPart(QLatin1Char('[') + members.endDateField + QLatin1Char(']'), filter.endDate);
    return JoinConditions(parts);
}

QString ChargeFilteredSql(TChargeKind kind, const TChargeFilter &filter)
{
    return ChargeListSql(kind) + WhereClause(ChargeFilterCondition(kind, filter));
}
