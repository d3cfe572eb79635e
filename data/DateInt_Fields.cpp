#include "data/DateInt_Fields.h"

#include "core/Pellix11_DateInt.h"
#include "data/Field.h"

void ShowDateIntField(TField *field)
{
    if (!field)
        return;
    field->OnGetText = [](TField &shown, QString &text, bool) {
        text = shown.IsNull() ? QString() : DateIntToShownText(shown.AsInteger());
    };
    field->OnSetText = [](TField &target, const QString &text) { target.SetAsInteger(ShownTextToDateInt(text)); };
}
