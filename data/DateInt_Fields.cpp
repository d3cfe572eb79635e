/*
 * Installs callbacks on fields, which do the work later, whenever a field's text is read or typed
 * or its value changes. The paired fields hold bare pointers to each other and share one flag, so
 * both must outlive any further change.
 */
#include "data/DateInt_Fields.h"

#include "core/Pellix11_DateInt.h"
#include "data/Field.h"
#include "data/Pellix11_DbFields.h"

#include <memory>

void ShowDateIntField(TField *field)
{
    if (!field)
        return;
    field->OnGetText = [](TField &shown, QString &text, bool) {
        text = shown.IsNull() ? QString() : DateIntToShownText(shown.AsInteger());
    };
    field->OnSetText = [](TField &target, const QString &text) { target.SetAsInteger(ShownTextToWholeDateInt(text)); };
}

void FollowWithHijri(TField *date, TField *hijri)
{
    if (!date || !hijri)
        return;
    // Set while one of the pair writes the other, so that the write does not come back.
    auto following = std::make_shared<bool>(false);
    const auto follow = [following](TField &changed, TField *twin, bool toHijri) {
        if (*following)
            return;
        const int value = changed.IsNull() ? 0 : changed.AsInteger();
        int other = 0;
        if (value != 0) {
            // A value already in the calendar it would be converted to is left alone too.
            if (!IsValidDateInt(value) || IsHijriDateInt(value) == toHijri)
                return;
            other = SwitchCalendar(value);
        }
        // A null twin is not taken as equal to 0, so clearing one field writes 0 into a null twin.
        if (!twin->IsNull() && twin->AsInteger() == other)
            return;
        *following = true;
        try {
            twin->SetAsInteger(other);
        } catch (...) {
            *following = false;
            throw;
        }
        *following = false;
    };
    date->OnChange = [follow, hijri](TField &changed) { follow(changed, hijri, true); };
    hijri->OnChange = [follow, date](TField &changed) { follow(changed, date, false); };
}
