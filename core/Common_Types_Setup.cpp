/*
 * Holds the table of Settings rows and converts their values between stored text and typed form.
 * BuildRows ties a row's number, name and default to a field of the setup record, except for the
 * write-only rows, which have no field. Going in, a stored text passes through SettingTextToValue
 * and then the row's Set; going out, Get yields a value that SettingValueText turns back into
 * text. The client's lists name rows by number, so a number in them needs its row in the table.
 * Table and lists are built on first use and then shared read-only.
 */
#include "core/Common_Types_Setup.h"

#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"

#include <type_traits>

namespace {

// Both ends are included: 100 to 103 gives 100, 101, 102 and 103. A last number below the first
// gives an empty list.
QList<int> IdRange(int first, int last)
{
    QList<int> ids;
    for (int id = first; id <= last; ++id)
        ids << id;
    return ids;
}

// The C++ type of a row's default decides here how its stored text will be parsed. A type without
// a branch of its own counts as text.
template <typename T>
constexpr TSettingValueType ValueTypeOf()
{
    if constexpr (std::is_same_v<T, bool>)
        return svBoolean;
    else if constexpr (std::is_same_v<T, int>)
        return svInteger;
    else if constexpr (std::is_same_v<T, Money>)
        return svCurrency;
    else
        return svText;
}

// Expects a value already of type T, as SettingTextToValue makes it: QVariant's conversions report
// no failure here, so a text that is no number would quietly become 0.
template <typename T>
T FromVariant(const QVariant &value)
{
    if constexpr (std::is_same_v<T, QString>)
        return value.toString();
    else if constexpr (std::is_same_v<T, bool>)
        return value.toBool();
    else if constexpr (std::is_same_v<T, int>)
        return value.toInt();
    else
        return value.value<Money>();
}

// A row held by a field of the record: field(record) gives the field.
template <typename T, typename Field>
TSettingRowDef Row(int id, const char *name, T defaultValue, Field field)
{
    TSettingRowDef row;
    row.Id = id;
    row.Name = QString::fromUtf8(name);
    row.Type = ValueTypeOf<T>();
    row.Default = QVariant::fromValue(defaultValue);
    // One field function serves both directions because it returns a reference: assigned to here,
    // copied from in Get. It is captured by value, so the row keeps working after Row has
    // returned.
    row.Set = [field](TAppSetupDataRec &setup, const QVariant &value) { field(setup) = FromVariant<T>(value); };
    row.Get = [field](const TAppSetupDataRec &setup) {
        // The field function needs a modifiable record; it is only read here.
        return QVariant::fromValue(field(const_cast<TAppSetupDataRec &>(setup)));
    };
    return row;
}

// Set and Get stay empty, and calling an empty std::function throws, so code that goes through the
// whole table must test them first.
TSettingRowDef WriteOnlyRow(int id, const char *name)
{
    TSettingRowDef row;
    row.Id = id;
    row.Name = QString::fromUtf8(name);
    row.Default = QString();
    return row;
}

QString U(const char *text)
{
    return QString::fromUtf8(text);
}

using R = TAppSetupDataRec;

// T is deduced from the default, so the default must have the field's own type: 10 makes row 5 an
// svInteger, false makes row 3 an svBoolean. Text defaults go through U or QString(), since a bare
// literal would make T a character pointer. The row's name need not match the field: row 525 is
// "StrToFont" but fills fontbutton. Colours are BGR integers: 12184480 is 185*65536 + 235*256 +
// 160, so blue 185, green 235, red 160.
QList<TSettingRowDef> BuildRows()
{
    QList<TSettingRowDef> rows;
    rows << Row(1, "Version", U("1.0.13"), [](R &s) -> QString & { return s.Version; })
         << Row(2, "Storage_path", QString(), [](R &s) -> QString & { return s.Storage_path; })
         << Row(3, "DoBackup", false, [](R &s) -> bool & { return s.DoBackup; });
    TSettingRowDef backupPath = Row(4, "BackupPath", U("BackUp/"), [](R &s) -> QString & { return s.BackupPath; });
    rows << backupPath << Row(5, "BackupCount", 10, [](R &s) -> int & { return s.BackupCount; })
         << Row(6, "BackupLastDate", 0, [](R &s) -> int & { return s.BackupLastDate; }) << WriteOnlyRow(7, "Firm")
         << WriteOnlyRow(8, "Fax") << WriteOnlyRow(9, "Phone") << WriteOnlyRow(10, "Adress")
         << Row(11, "crFooter1", QString(), [](R &s) -> QString & { return s.FirmInfo.CRFooter.Footer1; })
         << Row(12, "crFooter2", QString(), [](R &s) -> QString & { return s.FirmInfo.CRFooter.Footer2; })
         << Row(13, "crFooter3", QString(), [](R &s) -> QString & { return s.FirmInfo.CRFooter.Footer3; })
         << Row(14, "crFooter4", QString(), [](R &s) -> QString & { return s.FirmInfo.CRFooter.Footer4; })
         << Row(15, "crFooter5", QString(), [](R &s) -> QString & { return s.FirmInfo.CRFooter.Footer5; })
         << Row(16, "DebFooter1", QString(), [](R &s) -> QString & { return s.FirmInfo.DebFoorer.Footer1; })
         << Row(17, "DebFooter2", QString(), [](R &s) -> QString & { return s.FirmInfo.DebFoorer.Footer2; })
         << Row(18, "DebFooter3", QString(), [](R &s) -> QString & { return s.FirmInfo.DebFoorer.Footer3; })
         << Row(19, "DebFooter4", QString(), [](R &s) -> QString & { return s.FirmInfo.DebFoorer.Footer4; })
         << Row(20, "DebFooter5", QString(), [](R &s) -> QString & { return s.FirmInfo.DebFoorer.Footer5; })
         << Row(100, "SetupData.FirmInfo.FirmName", U("إسم المنشأة"),
                [](R &s) -> QString & { return s.FirmInfo.FirmName; })
         << Row(101, "SetupData.FirmInfo.Address", U("العنوان"), [](R &s) -> QString & { return s.FirmInfo.Address; })
         << Row(102, "SetupData.FirmInfo.Phone", U("الهاتف"), [](R &s) -> QString & { return s.FirmInfo.Phone; })
         << Row(103, "SetupData.FirmInfo.Fax", U("الفاكس"), [](R &s) -> QString & { return s.FirmInfo.Fax; })
         << Row(248, "Taxpercentage", Money(), [](R &s) -> Money & { return s.FirmInfo.Taxpercentage; })
         << Row(250, "Taxpercentage2", Money(), [](R &s) -> Money & { return s.FirmInfo.Taxpercentage2; })
         << Row(251, "TaxbaladyPercent", Money(), [](R &s) -> Money & { return s.FirmInfo.TaxbaladyPercent; })
         << Row(252, "UseZakateRestriction", false, [](R &s) -> bool & { return s.UseZakateRestriction; })
         << Row(253, "VatNumber", QString(), [](R &s) -> QString & { return s.VatNumber; })
         << Row(254, "AddTaxNoForCustomer", false, [](R &s) -> bool & { return s.AddTaxNoForCustomer; })
         << Row(255, "Build_No", QString(), [](R &s) -> QString & { return s.Build_No; })
         << Row(256, "street_Name", QString(), [](R &s) -> QString & { return s.street_Name; })
         << Row(257, "District", QString(), [](R &s) -> QString & { return s.District; })
         << Row(258, "City", QString(), [](R &s) -> QString & { return s.City; })
         << Row(259, "Country", QString(), [](R &s) -> QString & { return s.Country; })
         << Row(260, "Postal_code", QString(), [](R &s) -> QString & { return s.Postal_code; })
         << Row(261, "Aditional_No", QString(), [](R &s) -> QString & { return s.Aditional_No; })
         << Row(262, "idno", QString(), [](R &s) -> QString & { return s.idNo; })
         << Row(517, "Maincolor", 12184480, [](R &s) -> int & { return s.Maincolor; })
         << Row(518, "Tocolor", 14931654, [](R &s) -> int & { return s.Tocolor; })
         << Row(519, "FromColor", 16382709, [](R &s) -> int & { return s.FromColor; })
         << Row(520, "Hovercolor", 15793151, [](R &s) -> int & { return s.Hovercolor; })
         << Row(521, "buttonColors", 14931654, [](R &s) -> int & { return s.buttonColors; })
         << Row(522, "Transparent", true, [](R &s) -> bool & { return s.Transparent; })
         << Row(523, "Flat", true, [](R &s) -> bool & { return s.Flat; })
         << Row(524, "MenuBackground", 14931654, [](R &s) -> int & { return s.MenuBackground; })
         << Row(525, "StrToFont", U("Tahoma, 8"), [](R &s) -> QString & { return s.fontbutton; })
         << Row(526, "MSStyleName", U("Windows 10"), [](R &s) -> QString & { return s.MSStyleName; })
         << Row(527, "MSStylei", 2, [](R &s) -> int & { return s.MSStylei; })
         << Row(528, "UseglassButton", false, [](R &s) -> bool & { return s.UseglassButton; })
         << Row(529, "BorderSkinName", U("Air (internal)"), [](R &s) -> QString & { return s.BorderSkinName; })
         << Row(530, "CornerRadius", 22, [](R &s) -> int & { return s.CornerRadius; })
         << Row(531, "Rounding", 8, [](R &s) -> int & { return s.Rounding; })
         << Row(536, "LogoPath", QString(), [](R &s) -> QString & { return s.LogoPath; });
    return rows;
}

// Expects trimmed text and leaves *value alone on failure. "TRUE" and "-1" give true, "0" gives
// false; "yes" and an empty text are refused.
bool TextToBoolean(const QString &text, bool *value)
{
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        *value = true;
        return true;
    }
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        *value = false;
        return true;
    }
    bool ok = false;
    const qlonglong number = text.toLongLong(&ok);
    if (ok)
        *value = number != 0;
    return ok;
}

// "12,5" was written where the decimal separator is a comma; "12.5" everywhere else.
bool TextToMoney(QString text, Money *value)
{
    // Stored amounts carry no grouping, so a single comma without a point is taken as the decimal
    // separator: "12,5" becomes "12.5". A text with both signs, or with several commas, goes to
    // Money::fromString unchanged.
    if (text.count(u',') == 1 && !text.contains(u'.'))
        text.replace(u',', u'.');
    bool ok = false;
    const Money money = Money::fromString(text, &ok);
    if (ok)
        *value = money;
    return ok;
}

} // namespace

const QList<TSettingRowDef> &SettingRowDefs()
{
    // A local static is built once, on the first call, even when several threads arrive together.
    // The list is never changed afterwards, so pointers to its rows stay valid while the program
    // runs.
    static const QList<TSettingRowDef> rows = BuildRows();
    return rows;
}

// The pointer leads into the shared table and is not the caller's to delete.
// SettingId::DatabaseIdentity (30) has no row in the table, so it gives nullptr as well.
const TSettingRowDef *FindSettingRowDef(int id)
{
    for (const TSettingRowDef &row : SettingRowDefs()) {
        if (row.Id == id)
            return &row;
    }
    return nullptr;
}

const QList<int> &ClientSettingIds()
{
    // Built from the saved list, so a row added there is read by the client too. LogoPath is
    // appended last, which keeps the reading order.
    static const QList<int> ids = SavedClientSettingIds() + QList<int>{SettingId::LogoPath};
    return ids;
}

const QList<int> &SavedClientSettingIds()
{
    // The ranges skip 249 and 532 to 535, which have no row in the table. A new row inside a gap
    // must be added both here and in BuildRows if the client is to save it.
    static const QList<int> ids = IdRange(100, 103) + QList<int>{248} + IdRange(250, 262) + IdRange(517, 531);
    return ids;
}

QVariant SettingRowDefault(const TSettingRowDef &row)
{
    return row.Default;
}

QString SettingValueText(const QVariant &value)
{
    // Money is the program's own type, so it is picked out by its meta type and written by its own
    // toString before the general conversion sees it.
    if (!value.isNull() && value.metaType() == QMetaType::fromType<Money>())
        return value.value<Money>().toString();
    return IniValueText(value); // "True"/"False", numbers as machine text, texts as they are
}

bool SettingTextToValue(const QString &text, TSettingValueType type, QVariant *value)
{
    const QString trimmed = text.trimmed();
    switch (type) {
    // Texts keep their surrounding blanks: the untrimmed text is stored, not the trimmed copy the
    // other types use.
    case svText:
        *value = text;
        return true;
    case svBoolean: {
        bool flag = false;
        if (!TextToBoolean(trimmed, &flag))
            return false;
        *value = flag;
        return true;
    }
    case svInteger: {
        bool ok = false;
        const int number = trimmed.toInt(&ok);
        // The result is written only after success, so the caller's value survives a bad text.
        // "3000000000" does not fit an int and is refused, as is an empty text.
        if (ok)
            *value = number;
        return ok;
    }
    case svCurrency: {
        Money money;
        if (!TextToMoney(trimmed, &money))
            return false;
        *value = QVariant::fromValue(money);
        return true;
    }
    }
    // Reached only when type holds a number outside the enumeration; the cases above all return.
    return false;
}
