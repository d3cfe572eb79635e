#include "core/Lease_Checks.h"

TLeaseSaveError CheckLeaseSave(const TLeaseSaveFields &f)
{
    if (f.unitId == 0)
        return TLeaseSaveError::NoUnit;
    if (f.tenantId == 0)
        return TLeaseSaveError::NoTenant;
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
        return arabic ? QStringLiteral("لابد من اختيار رقم الوحده ") : QStringLiteral("YOu must select Unit ID ");
    case TLeaseSaveError::NoTenant:
        return arabic ? QStringLiteral("من فضلك ادخل اسم المستأجر ") : QStringLiteral("Please enter tenant name ");
    case TLeaseSaveError::BadDates:
        return arabic ? QStringLiteral("تاريخ البداية او النهاية غير صحيح ")
                      : QStringLiteral("Incorrect date in or Date out  ");
    case TLeaseSaveError::BadRent:
        return arabic ? QStringLiteral("مبلغ الايجار غير صحيح  ") : QStringLiteral("Incorrect Rental value ");
    case TLeaseSaveError::BadInsurance:
        return arabic ? QStringLiteral("مبلغ التأمين غير صحيح  ") : QStringLiteral("Incorrect Insurance amount");
    }
    return {};
}

QString UnitConflictText(bool arabic)
{
    return arabic ? QStringLiteral("يوجد تعارض بين العقود. من فضلك غير المدة ")
                  : QStringLiteral("There is a confilict between periods.Please Change Period.");
}

QString UnitNotInEstateText(int estateId, int unitId, bool arabic)
{
    const QString text = arabic
        ? QStringLiteral("الوحدة رقم (@2) ليست في العقار رقم (@1). من فضلك اختر الوحدة من جديد.")
        : QStringLiteral("Unit number (@2) is not in estate number (@1). Please select the unit again.");
    return QString(text)
        .replace(QStringLiteral("@1"), QString::number(estateId))
        .replace(QStringLiteral("@2"), QString::number(unitId));
}
