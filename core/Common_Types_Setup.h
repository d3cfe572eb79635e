#pragma once

// The setup record both programs fill from a database's Settings table, the firm and
// voucher-footer records inside it, and the table of Settings rows: each row's number, the name
// a reader writes when it creates the missing row, the type of its value and its default.
//
// Values are stored in Setting_value as text: Booleans "True"/"False", integers in decimal,
// amounts with "." as the decimal separator whatever the machine's locale, texts as they are.

#include "core/Money.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <array>
#include <functional>

// The five footer lines of collection vouchers (Settings rows 11-15).
struct TCreditFooter
{
    QString Footer1, Footer2, Footer3, Footer4, Footer5;
    bool operator==(const TCreditFooter &) const = default;
};

// The five footer lines of outlay vouchers (Settings rows 16-20).
struct TDebitsFooter
{
    QString Footer1, Footer2, Footer3, Footer4, Footer5;
    bool operator==(const TDebitsFooter &) const = default;
};

struct TFirmInfo
{
    QString FirmName; // row 100
    QString Address; // row 101
    QString Phone; // row 102
    QString Fax; // row 103
    TCreditFooter CRFooter;
    TDebitsFooter DebFoorer;
    // The percentages leases apply: value-added tax, tourism fee, municipality fee
    // (rows 248, 250, 251).
    Money Taxpercentage;
    Money Taxpercentage2;
    Money TaxbaladyPercent;
    bool operator==(const TFirmInfo &) const = default;
};

// Label layout and barcode printer settings; kept in the record for its layout, filled by
// neither program.
struct TBarcodeLabel
{
    std::array<QString, 30> Texts;
    bool operator==(const TBarcodeLabel &) const = default;
};

struct TBarCodeInfo
{
    std::array<QString, 21> Fields;
    bool operator==(const TBarCodeInfo &) const = default;
};

// The setup options of one database. Fonts are held as their font text ("Tahoma, 8"); the
// window side builds the font from it.
struct TAppSetupDataRec
{
    QString Version; // row 1
    QString Storage_path; // row 2: root folder of the server's stored files
    int BackupLastDate = 0; // row 6: date integer of the last automatic backup
    bool DoBackup = false; // row 3
    QString BackupPath; // row 4
    int BackupCount = 0; // row 5
    TFirmInfo FirmInfo;
    bool TimeAM_PM = false;
    QString DesktopBackground;
    QString UnitFontInfo;
    QString StatusFontInfo;
    QString LogoPath; // row 536
    bool ShowHijriInReport = false;
    bool UseHijri = false;
    bool UseHijriDate = false;
    TBarcodeLabel BarcodeLabel;
    TBarCodeInfo BarCodeInfo;
    int BarCodePrinter = 0;
    int DefaultPrinter = 0;
    Money TaxPercent;
    bool UseTaxPercent = false;
    bool ISUserSchoolSystem = false;
    QString VatNumber; // row 253
    bool UseZakateRestriction = false; // row 252
    bool AddTaxNoForCustomer = false; // row 254
    // The firm's national address and identity number (rows 255-262).
    QString Build_No, street_Name, District, City, Country, Postal_code, Aditional_No, idNo;
    // Appearance colours of the client, as BGR integers (rows 517-521, 524).
    int Maincolor = 0;
    int Tocolor = 0;
    int FromColor = 0;
    int buttonColors = 0;
    int Hovercolor = 0;
    int MenuBackground = 0;
    int CornerRadius = 0; // row 530
    int Rounding = 0; // row 531
    bool Transparent = false; // row 522
    bool Flat = false; // row 523
    QString fontbutton; // row 525: font text
    int MSStyle = 0; // the component style number, worked out from name and index
    QString MSStyleName; // row 526
    int MSStylei = 0; // row 527
    bool UseglassButton = false; // row 528
    QString BorderSkinName; // row 529
    bool UseCurvey = false;
    int CurvyBackColor = 0;
    QString CurvyFont_;
    QString CurvyFont; // font text

    bool operator==(const TAppSetupDataRec &) const = default;
};

// ---------------------------------------------------------------------------------------------
// Settings rows
// ---------------------------------------------------------------------------------------------

namespace SettingId {
inline constexpr int Version = 1;
inline constexpr int StoragePath = 2;
inline constexpr int DoBackup = 3;
inline constexpr int BackupPath = 4;
inline constexpr int BackupCount = 5;
inline constexpr int BackupLastDate = 6;
// Written by the firm-information method; nothing reads them back.
inline constexpr int Firm = 7;
inline constexpr int Fax = 8;
inline constexpr int Phone = 9;
inline constexpr int Adress = 10;
inline constexpr int CrFooter1 = 11; // to 15
inline constexpr int DebFooter1 = 16; // to 20
// The database's identity (server/base/Database_Identity.h); the server's alone.
inline constexpr int DatabaseIdentity = 30;
inline constexpr int FirmName = 100;
inline constexpr int FirmAddress = 101;
inline constexpr int FirmPhone = 102;
inline constexpr int FirmFax = 103;
inline constexpr int Taxpercentage = 248;
inline constexpr int Taxpercentage2 = 250;
inline constexpr int TaxbaladyPercent = 251;
inline constexpr int UseZakateRestriction = 252;
inline constexpr int VatNumber = 253;
inline constexpr int AddTaxNoForCustomer = 254;
inline constexpr int Build_No = 255; // to 262 (idno)
inline constexpr int Maincolor = 517;
inline constexpr int FontButton = 525;
inline constexpr int Rounding = 531;
inline constexpr int LogoPath = 536;
} // namespace SettingId

enum TSettingValueType {
    svText,
    svBoolean,
    svInteger,
    svCurrency,
};

// One row of the Settings table as the programs use it.
struct TSettingRowDef
{
    int Id = 0;
    // The Setting_name a reader writes when it creates the missing row.
    QString Name;
    TSettingValueType Type = svText;
    // A QString, bool, int or Money by Type. See SettingRowDefault for the one default that
    // names a folder of the program folder.
    QVariant Default;
    // Stores a value of Type into the record's field, and reads it back; both empty for the
    // rows no field holds (7-10).
    std::function<void(TAppSetupDataRec &, const QVariant &)> Set;
    std::function<QVariant(const TAppSetupDataRec &)> Get;
};

// Every row the programs know, by number.
const QList<TSettingRowDef> &SettingRowDefs();
// The row of that number; nullptr for a number no program uses.
const TSettingRowDef *FindSettingRowDef(int id);

// The rows the client reads after each login, in this order: 100-103, 248, 250-262, 517-531 and
// 536. The server makes the missing ones with their defaults when it makes or upgrades a
// database, so that a user without the settings rights finds them all.
const QList<int> &ClientSettingIds();
// The rows the client writes: the same without 536.
const QList<int> &SavedClientSettingIds();

// The row's default value; row 4's is "BackUp/", relative to the program folder as stored (it
// is read through ProgramFolderPath), so that a moved program folder backs up where it stands.
QVariant SettingRowDefault(const TSettingRowDef &row);

// The text a value is stored as: "True"/"False" for a Boolean, decimal digits for an integer,
// the machine form of an amount or a floating-point number ("." separator, no grouping), the
// text itself for a text, an empty text for a null value.
QString SettingValueText(const QVariant &value);

// The stored text as a value of the type (a QString, bool, int or Money). Blanks around the
// text are ignored for the non-text types. Booleans read "True"/"False" in any letter case or a
// whole number (0 is false); amounts take "." or "," as the decimal separator. Returns false,
// leaving *value alone, when the text is not a value of the type.
bool SettingTextToValue(const QString &text, TSettingValueType type, QVariant *value);
