/*
 * Reduces a lease to the first check it fails, and words that result in Arabic or the other
 * language. CheckLeaseSave returns a code and no text, so the language is chosen only when
 * LeaseSaveErrorText is called. The two conflict texts belong to conditions that CheckLeaseSave
 * does not test.
 */
#include "core/Lease_Checks.h"

#include "core/Server_Texts.h"

TLeaseSaveError CheckLeaseSave(const TLeaseSaveFields &f)
{
    if (f.unitId == 0)
        return TLeaseSaveError::NoUnit;
    if (f.tenantId == 0)
        return TLeaseSaveError::NoTenant;
    // Zero or less counts as a missing date. Equal dates pass, as only an end below the start is
    // refused.
    if (f.dateIn <= 0 || f.dateOut <= 0 || f.dateOut < f.dateIn)
        return TLeaseSaveError::BadDates;
    if (f.rent < Money())
        return TLeaseSaveError::BadRent;
    if (f.insurance < Money())
        return TLeaseSaveError::BadInsurance;
    return TLeaseSaveError::None;
}

QString LeaseSaveErrorText(TLeaseSaveError error, bool arabic)
{
    switch (error) {
    case TLeaseSaveError::None:
        return {};
    case TLeaseSaveError::NoUnit:
        return SvrTextIn(arabic, TSvrText::LeaseNoUnit);
    case TLeaseSaveError::NoTenant:
        return SvrTextIn(arabic, TSvrText::LeaseNoTenant);
    case TLeaseSaveError::BadDates:
        return SvrTextIn(arabic, TSvrText::LeaseBadDates);
    case TLeaseSaveError::BadRent:
        return SvrTextIn(arabic, TSvrText::LeaseBadRent);
    case TLeaseSaveError::BadInsurance:
        return SvrTextIn(arabic, TSvrText::LeaseBadInsurance);
    }
    return {};
}

QString UnitConflictText(bool arabic)
{
    return SvrTextIn(arabic, TSvrText::LeaseUnitConflict);
}

QString UnitNotInEstateText(int estateId, int unitId, bool arabic)
{
    return SvrTextIn(arabic, TSvrText::LeaseUnitNotInEstate, {QString::number(estateId), QString::number(unitId)});
}
