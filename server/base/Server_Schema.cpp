/*
 * Describes the tables of the main database and of the central list as plain data, and turns those
 * descriptions into SQL for a given dialect. Small column builders (type, then NotNull, Default or
 * Upgrade around it) feed one function per table, and BuildDatabaseSchema gathers the tables into
 * a schema that is built once, on first use, and shared from then on. The create functions hand
 * that schema to CreateSchemaSql, so a column, index or seed row is changed in its table's
 * function and nowhere else. The addedByUpgrade flags mark what older databases lack. Nothing here
 * opens a connection or runs a statement.
 */
#include "server/base/Server_Schema.h"

#include "db/SqlText.h"

#include <algorithm>

namespace {

// ---------------------------------------------------------------------------------------------
// Column and table builders
// ---------------------------------------------------------------------------------------------

TDbColumn Col(const char *name, TDbType type, int length = 0)
{
    // Names are plain ASCII literals, so Latin-1 conversion is enough. A length of 0 stands for
    // types that take none; of the builders below only VarCol passes one. The fields not set here
    // keep the defaults of TDbColumn until NotNull, Default or Upgrade changes them.
    TDbColumn column;
    column.name = QString::fromLatin1(name);
    column.type = type;
    column.length = length;
    return column;
}

TDbColumn IntCol(const char *name)
{
    return Col(name, TDbType::Integer);
}
TDbColumn SmallCol(const char *name)
{
    return Col(name, TDbType::SmallInt);
}
TDbColumn TinyCol(const char *name)
{
    return Col(name, TDbType::TinyInt);
}
TDbColumn BitCol(const char *name)
{
    return Col(name, TDbType::Bit);
}
// The length is a required argument, unlike in Col, so that no VarChar column can be declared with
// length 0 by forgetting it.
TDbColumn VarCol(const char *name, int length)
{
    return Col(name, TDbType::VarChar, length);
}
TDbColumn TextCol(const char *name)
{
    return Col(name, TDbType::Text);
}
TDbColumn MoneyCol(const char *name)
{
    return Col(name, TDbType::Money);
}
TDbColumn TimeStampCol(const char *name)
{
    return Col(name, TDbType::DateTime);
}

// Takes the column by value and gives back the changed copy, as Default and Upgrade do, so the
// calls nest: NotNull(IntCol("User_id")). Each sets a field of its own, so the nesting order makes
// no difference.
TDbColumn NotNull(TDbColumn column)
{
    column.notNull = true;
    return column;
}

// The default is kept as SQL text, so 4095 becomes "4095". Only whole numbers can be given, which
// also serves Bit columns (0 or 1) and Money columns. A column without a default is null when an
// insert leaves it out, unless it is NotNull, where the insert fails.
TDbColumn Default(TDbColumn column, int value)
{
    column.defaultValue = QString::number(value);
    return column;
}

// Marks a single column that was added to a table older databases already have. When the whole
// table is new to them, the flag goes on the table instead, as ArchiveTable does.
TDbColumn Upgrade(TDbColumn column)
{
    column.addedByUpgrade = true;
    return column;
}

// The order of the columns is the order of the index keys, and it decides which searches the index
// can serve: {"Parent_id", "User_id"} helps a search by Parent_id but not one by User_id alone. A
// key that has to ignore letter case is changed by the caller afterwards, through
// keys[n].lowerCase.
TDbIndex Index(const char *name, const QStringList &columns, bool unique)
{
    TDbIndex index;
    index.name = QString::fromLatin1(name);
    index.unique = unique;
    for (const QString &column : columns)
        index.keys.append(TDbIndexKey{column, false});
    return index;
}

// Sets only the name, columns, primary key and indexes. Seed rows and the table's addedByUpgrade
// flag are added by the callers that need them. An empty primaryKey makes a table without one, and
// such tables rely on their indexes or allow repeated rows.
TDbTable Table(const char *name, const QList<TDbColumn> &columns, const QStringList &primaryKey,
               const QList<TDbIndex> &indexes = {})
{
    TDbTable table;
    table.name = QString::fromLatin1(name);
    table.columns = columns;
    table.primaryKey = primaryKey;
    table.indexes = indexes;
    return table;
}

// Gives Money columns that start at 0 instead of null, so sums and differences over them need no
// null handling for rows inserted without a value. With upgrade set, every column of the group is
// marked as added later.
QList<TDbColumn> MoneyColumns(const QStringList &names, bool upgrade = false)
{
    QList<TDbColumn> columns;
    for (const QString &name : names) {
        // MoneyCol takes a C string while the names here are QStrings, so the column is made with
        // an empty name that the next line replaces.
        TDbColumn column = Default(MoneyCol(""), 0);
        column.name = name;
        column.addedByUpgrade = upgrade;
        columns.append(column);
    }
    return columns;
}

// The six tax columns of a bill line, in the order the table lists them.
QStringList TaxColumnNames(bool amountsFirst)
{
    // True lists both amounts before both percentages (amount, amount2, Perc, Perc2), as Lease and
    // Bills_c have them. False pairs each amount with its percentage (amount, Perc, amount2,
    // Perc2), as Damages and Mantenance have them. The names are the same either way, so the
    // choice matters only to code that goes by column position.
    if (amountsFirst)
        return {"Added_Tax_amount", "Added_Tax_amount2", "Added_Tax_Perc",
                "Added_Tax_Perc2",  "Tax_Balady_amount", "Tax_Balady_Perc"};
    return {"Added_Tax_amount", "Added_Tax_Perc",    "Added_Tax_amount2",
            "Added_Tax_Perc2",  "Tax_Balady_amount", "Tax_Balady_Perc"};
}

// Opening balance, movements and closing balance of a ledger month.
QList<TDbColumn> LedgerMoneyColumns()
{
    // Shared by Tenant_ledger and both cash ledgers, so their months have the same six columns and
    // a change here reaches all three tables.
    return MoneyColumns(
        {"Start_debits", "Start_credits", "Trans_debits", "Trans_credits", "End_debits", "End_credits"});
}

// ---------------------------------------------------------------------------------------------
// Security tables
// ---------------------------------------------------------------------------------------------

TDbTable SecUsers()
{
    // Index makes one key per column, so keys[0] is the User_name key. With lowerCase set before
    // the index goes into the table, "Admin" and "admin" count as the same name and the second
    // insert is refused.
    TDbIndex byName = Index("secUsers_K1", {"User_name"}, true);
    byName.keys[0].lowerCase = true; // user names are unique regardless of letter case
    // User_id and User_name have no default, so an insert has to give both. Parent_id falls back
    // to 0 rather than null, and secUsers_K2 leads with it, so the users under one parent are
    // found without reading the whole table.
    return Table(
        "secUsers",
        {NotNull(IntCol("User_id")), Default(IntCol("Parent_id"), 0), NotNull(VarCol("User_name", 50)),
         VarCol("User_pass", 200), // wide enough for a salted hash
         Default(IntCol("Features"), 4095), Default(TinyCol("Expires"), 0), Default(IntCol("Expire_date"), 0),
         Default(TinyCol("Expired"), 0), VarCol("Phone", 15), VarCol("Email", 128)},
        {"User_id"},
        {Index("secUsers_K0", {"User_id"}, true), byName, Index("secUsers_K2", {"Parent_id", "User_id"}, true)});
}

// The password hashes of the users, kept apart from secUsers (whose User_pass holds only
// StoredPasswordToken()) so that no client statement can read them: see ServerOnlyTables().
TDbTable SecPasswords()
{
    // User_id is the primary key, so a user has at most one hash and a new password replaces the
    // row instead of adding one. The table name is repeated in ServerOnlyTables(); renaming it in
    // one place only would drop it from that list's protection.
    TDbTable table = Table("secPasswords", {NotNull(IntCol("User_id")), NotNull(VarCol("Pass_hash", 200))},
                           {"User_id"});
    table.addedByUpgrade = true;
    return table;
}

// The tables the user-table methods made (MigrateTableData, CreateTableSchema and their archive
// forms): the only tables those methods change. Server-only, so that no client statement can add
// a table of the system to it.
TDbTable MadeUserTables()
{
    // The name itself is the primary key, so a made table is recorded once and recording it again
    // fails. This table name too is repeated in ServerOnlyTables() and has to stay the same in
    // both places.
    TDbTable table = Table("Made_User_Tables", {NotNull(VarCol("Table_Name", 63))}, {"Table_Name"});
    table.addedByUpgrade = true;
    return table;
}

// The key is the pair, so Sec_ID repeats from user to user but occurs once for each of them. A
// statement that changes one entry has to name both columns, or it reaches the same Sec_ID of
// every user.
TDbTable SecUsersList()
{
    return Table("secUsersList",
                 {NotNull(IntCol("User_id")), NotNull(SmallCol("Sec_ID")), NotNull(VarCol("Sec_name", 50)),
                  Default(IntCol("Features"), 0)},
                 {"User_id", "Sec_ID"});
}

// There is no primary key, but the unique index allows one entry per user for a given Log_date and
// Log_time. A second entry of the same user with equal values is refused, even when its Sec_ID or
// OP_Remarks differ, so the writer has to give each entry a time of its own.
TDbTable SecLog()
{
    return Table("secLog",
                 {NotNull(IntCol("Log_date")), NotNull(IntCol("Log_time")), NotNull(IntCol("User_id")),
                  SmallCol("Sec_ID"), VarCol("OP_Remarks", 100)},
                 {}, {Index("secLog_K0", {"Log_date", "Log_time", "User_id"}, true)});
}

// Setting_id is kept unique by the index alone, as the table has no primary key. Setting_value is
// text for every setting, so a reader converts it and has to allow for null, because the column
// has neither NotNull nor a default.
TDbTable Settings()
{
    return Table("Settings", {NotNull(IntCol("Setting_id")), VarCol("Setting_name", 50), VarCol("Setting_value", 128)},
                 {}, {Index("Settings_K0", {"Setting_id"}, true)});
}

// ---------------------------------------------------------------------------------------------
// General tables
// ---------------------------------------------------------------------------------------------

TDbTable Areas()
{
    // Area_Code is indexed but not unique, so a lookup by code can find several areas. Parent_id
    // is Money while Area_id is an Integer, which a join of an area with its parent has to take
    // into account. The second index serves the search for the children of an area.
    return Table("Areas",
                 {IntCol("Area_id"), VarCol("Area_Code", 15), VarCol("Name_a", 50), VarCol("Name_e", 50),
                  MoneyCol("Parent_id"), SmallCol("Count_id"), Default(BitCol("Is_main"), 0), SmallCol("Level_id")},
                 {"Area_id"}, {Index("Areas_Key_1", {"Area_Code"}, false), Index("Areas_Key_2", {"Parent_id"}, false)});
}

// The names of the lists whose items are in Lists. A List_Id seeded here is the number that the
// rows of kListItems give as their list, so renumbering a list means changing both.
TDbTable ListNames()
{
    TDbTable table = Table("List_Names",
                           {IntCol("List_Id"), VarCol("Name_a", 50), VarCol("Name_e", 50),
                            Default(BitCol("Is_system"), 0), Default(BitCol("Can_Add"), 1)},
                           {"List_Id"});
    // Seed values are matched to these columns by position, so the order here and the order of the
    // values appended below have to change together.
    table.seedColumns = QStringList{"List_Id", "Name_a", "Name_e", "Is_system", "Can_Add"};
    // Local to the function because Is_system is the same for each row and is added in the loop.
    // Only the months get canAdd 0, which overrides the column default of 1; the other lists can
    // be added to.
    const struct
    {
        int id;
        const char *arabic;
        const char *english;
        int canAdd;
    } rows[] = {
        {1, "أسماء الشهور", "Months", 0},
        {2, "الديانة", "Religion", 1},
        {3, "الجنسبة", "Nationality", 1},
        {4, "انواع بطاقة الهوية", "Id Card types", 1},
        {5, "حالة الوحده", "Unit Status", 1},
        {6, "نوع الوحدة", "Unit type", 1},
        {7, "وضع الوحدة", "Unit Style", 1},
        {8, "نوع بطاقات الائتمان", "Visa types", 1},
        {9, "الوظائف", "Jobs", 1},
        {10, "البنوك", "Banks", 1},
        {11, "انواع المصاريف", "Expenses type", 1},
    };
    // The Arabic texts are UTF-8 in the source, so they go through fromUtf8; the Latin-1
    // conversion used for names would garble them. The months become {1, Arabic name, "Months", 0,
    // 0}: Is_system 0, then Can_Add 0.
    for (const auto &row : rows)
        table.seedRows.append({row.id, QString::fromUtf8(row.arabic), QString::fromUtf8(row.english), 0, row.canAdd});
    return table;
}

// One seeded item: list is the List_Id from List_Names, and item is its number inside that list,
// starting again at 1 in each. The two together are the primary key of Lists, so a pair used twice
// would make the second seed row fail.
struct ListItemSeed
{
    int list;
    int item;
    const char *arabic;
    const char *english;
};

// Texts exactly as every database has them, the blanks and tabs included.
const ListItemSeed kListItems[] = {
    {1, 1, "يناير", "Jan"},
    {1, 2, "فبراير", " Feb"},
    {1, 3, "مارس", " Mar"},
    {1, 4, "أبريل", " Apr"},
    {1, 5, "مايو", " May"},
    {1, 6, "يونيو", " Jun"},
    {1, 7, "يوليو\t", "Jul"},
    {1, 8, "أغسطس", " Aug"},
    {1, 9, "سبتمبر", " Sep"},
    {1, 10, "أكتوبر", "Oct"},
    {1, 11, "نوفمبر", " Nov"},
    {1, 12, "ديسمبر", " Dec"},
    {2, 1, "مسلم\t", "Moslem"},
    {2, 2, "مسيحي", "Christian"},
    {2, 3, "يهودي", "Jewish"},
    {2, 4, "اخرى", "Other"},
    {3, 1, "السعودية", "Saudi Arabia"},
    {3, 2, "الأردن", "Jordan"},
    {3, 3, "مصر", "Egypt"},
    {3, 4, "السودان", "Sudan"},
    {3, 5, "سوريا", "Syria"},
    {3, 6, "اليمن", "Yemen"},
    {4, 1, "شخصية", "Personal"},
    {4, 2, "عائلية", "Family"},
    {5, 1, "مؤجرة", "Rented"},
    {5, 2, "فارغة", "Empty"},
    {5, 3, "تحت الصيانه", "Under maintenance"},
    {6, 1, "عوائل", "Family"},
    {6, 2, "أفراد", "Personal"},
    {7, 1, "داخلية", "Internal"},
    {7, 2, "خارجية", "External"},
    {8, 1, "VIsa", "Visa"},
    {8, 2, "Master Card", "Master Card"},
    {9, 1, "محاسب", "Accountant"},
    {9, 2, "مدير", "Manager"},
    {11, 1, "رواتب", "رواتب"},
    {11, 2, "مشتريات", "مشتريات"},
    {11, 3, "صيانة", "صيانة"},
    {11, 4, "سعي", "سعي"},
    {11, 5, "كهرباء", "كهرباء"},
    {11, 6, "مياه", "مياه"},
    {11, 7, "تكييف", "تكييف"},
};

// A list may have no seeded items: list 10 is named in List_Names but has no row in kListItems, so
// it starts empty. Code that fills a choice from Lists has to cope with no rows.
TDbTable Lists()
{
    TDbTable table = Table("Lists",
                           {IntCol("List_Id"), IntCol("Item_Id"), VarCol("Name_a", 50), VarCol("Name_e", 50),
                            Default(BitCol("Can_Del"), 1), Default(BitCol("Can_Edit"), 1)},
                           {"List_Id", "Item_Id"});
    table.seedColumns = QStringList{"List_Id", "Item_Id", "Name_a", "Name_e", "Can_Del", "Can_Edit"};
    for (const ListItemSeed &item : kListItems) {
        // An item of list 1 gets Can_Edit 0 and an item of any other list gets 1. Item 2 of list
        // 1, for example, is seeded as {1, 2, its Arabic name, " Feb", 1, 0}, with Can_Del 1 like
        // all the seeded items.
        const int canEdit = item.list == 1 ? 0 : 1; // the months are fixed
        table.seedRows.append(
            {item.list, item.item, QString::fromUtf8(item.arabic), QString::fromUtf8(item.english), 1, canEdit});
    }
    return table;
}

// No rows are seeded, so a new database starts without estate types. Is_active falls back to 1,
// which makes a new type active unless the insert says otherwise.
TDbTable EstateTypes()
{
    return Table("Estate_Types",
                 {SmallCol("Type_Id"), Default(BitCol("Is_active"), 1), VarCol("Name_a", 50), VarCol("Remarks", 100)},
                 {"Type_Id"});
}

TDbTable Owners()
{
    return Table("Owners",
                 {IntCol("Owner_Id"), VarCol("Name_a", 50), VarCol("Name_e", 50), Default(BitCol("Is_active"), 1),
                  VarCol("Phone_1", 15), VarCol("Phone_2", 15), VarCol("Phone_3", 15), VarCol("Remarks", 100),
                  Default(SmallCol("User_id"), 0)},
                 {"Owner_Id"});
}

// The pair of owner and item number is the key, so one owner can have several names here, numbered
// separately for each owner.
TDbTable Owners2()
{
    return Table("Owners_2", {IntCol("Owner_id"), SmallCol("Item_id"), VarCol("Name_a", 50), VarCol("Name_e", 50)},
                 {"Owner_id", "Item_id"}, {Index("Owners_2_Key_0", {"Owner_id", "Item_id"}, false)});
}

// Debits and Credits start at 0, so they can be added to at once. Address (50) and Adress (150)
// are two separate columns, and a statement has to name the one it means, since the other spelling
// is accepted too.
TDbTable Tenants()
{
    QList<TDbColumn> columns = {
        IntCol("Tenant_id"),
        VarCol("Name_a", 200), // widened from 50 by the schema upgrade
        VarCol("Name_e", 200),
        VarCol("Address", 50),
        IntCol("Exp_date"),
        VarCol("Id_No", 20),
        SmallCol("Id_type"),
        Default(BitCol("Is_active"), 1),
        VarCol("Issue_place", 30),
        VarCol("Mobile_No", 15),
        SmallCol("Job_ID"),
        IntCol("Area_id"),
        SmallCol("Nation_id"),
        VarCol("Phone_No", 15),
        SmallCol("Religion_id"),
        Default(MoneyCol("Debits"), 0),
        Default(MoneyCol("Credits"), 0),
        VarCol("Adress", 150),
        VarCol("Remarks", 100),
        Default(SmallCol("User_id"), 0),
        Upgrade(VarCol("VAT_NO", 50)),
        Upgrade(VarCol("Build_No", 50)),
    };
    // These six columns share a type and length and belong to the group the upgrade adds, so they
    // are appended after VAT_NO and Build_No. A further address column of the same kind needs only
    // its name in this list.
    for (const char *name : {"street_Name", "District", "City", "Country", "Postal_code", "Aditional_No"})
        columns.append(Upgrade(VarCol(name, 250)));
    return Table("Tenants", columns, {"Tenant_id"}, {Index("Tenants_key_0", {"Area_id"}, false)});
}

// Owner_id and Area_id carry no default, so an estate can be stored without an owner or an area,
// and an inner join with those tables would drop it. Area_id is Money here, while the key in Areas
// is an Integer.
TDbTable Estates()
{
    return Table("Estates",
                 {IntCol("Estate_id"), IntCol("Owner_id"), SmallCol("Type_id"), MoneyCol("Area_id"),
                  VarCol("Section", 50), VarCol("Address", 100), MoneyCol("Amount"), IntCol("Joint_date"),
                  SmallCol("Status"), Default(SmallCol("User_id"), 0)},
                 {"Estate_id"}, {Index("Estates_key_0", {"Estate_id"}, false)});
}

// Photos are numbered within their estate, and the row holds a path of up to 60 characters, not
// the picture itself.
TDbTable Photos()
{
    return Table("Photos", {IntCol("Estate_id"), SmallCol("Photo_id"), VarCol("Photo_path", 60)},
                 {"Estate_id", "Photo_id"});
}

// Unit_Id is unique only inside its estate: estate 1 and estate 2 can both have a unit 5.
// Searches, joins and updates therefore need Estate_ID as well. IS_Avalable starts at 1, while
// Status has no default and stays null until it is set.
TDbTable Units()
{
    return Table("Units",
                 {IntCol("Estate_ID"), SmallCol("Unit_Id"), SmallCol("Floor_Id"), SmallCol("Rooms"),
                  SmallCol("Unit_style"), MoneyCol("Unit_area"), SmallCol("Paths"), SmallCol("Unit_type"),
                  MoneyCol("Rent_price"), TextCol("Notes"), Default(BitCol("IS_Avalable"), 1),
                  Default(SmallCol("User_id"), 0), SmallCol("Status")},
                 {"Estate_ID", "Unit_Id"});
}

// A small table of numbered names: voucher types, payment methods, sponsors.
TDbTable NamedCodes(const char *name, const char *key)
{
    // The key column's name is a parameter because each table calls it differently, and it is used
    // both for the column and for the primary key. WithCodeRows reads it back from there, so the
    // name is given only once.
    return Table(name, {NotNull(SmallCol(key)), NotNull(VarCol("Name_a", 50)), NotNull(VarCol("Name_e", 50))},
                 {QString::fromLatin1(key)});
}

// A row for WithCodeRows. The id is stored as given and does not come from the row's position, so
// rows can be listed in any order, as the payment methods are (0, 2, 1).
struct CodeSeed
{
    int id;
    const char *arabic;
    const char *english;
};

// Adds the seed rows to a copy of the table and returns it, so it can wrap NamedCodes directly. It
// fits only tables shaped like those: a key column, then Name_a and Name_e.
TDbTable WithCodeRows(TDbTable table, std::initializer_list<CodeSeed> rows)
{
    // first() needs a non-empty list, so the table has to have a primary key. For VoucherTypes
    // this gives the columns Voucher_type, Name_a, Name_e, in the order in which the loop lists
    // the values.
    table.seedColumns = QStringList{table.primaryKey.first(), "Name_a", "Name_e"};
    for (const CodeSeed &row : rows)
        table.seedRows.append({row.id, QString::fromUtf8(row.arabic), QString::fromUtf8(row.english)});
    return table;
}

// The numbers are what Vouchers stores in Voucher_type, so changing one here would give existing
// vouchers another meaning. 0 is a real type, so it cannot be used to mean "no type".
TDbTable VoucherTypes()
{
    return WithCodeRows(NamedCodes("VoucherTypes", "Voucher_type"),
                        {
                            {0, "سند قبض", "Collecting slip"},
                            {1, "سند صرف", "Outlay slip"},
                            {2, "تسوية", "Adjustment"},
                            {3, "إيداع", "Deposit"},
                            {4, "سحب", "Draw"},
                            {5, "سند قبض تأمين ", "Insurance Collecting slip"},
                            {6, "سند صرف تأمين", "Insurance Outlay slip"},
                            {7, "إيداع فى صندوق التأمين", "Insurance Deposit"},
                            {8, "سحب من صندوق التأمين", "Insurance Draw"},
                            {9, "سحب شيك", "Cheque Draw"},
                            {10, "سحب كارت إئتمان", "Credit Card Draw"},
                        });
}

// Pay_method 0 is cash, and it is also the default of Vouchers.Pay_method, so a voucher inserted
// without a method counts as cash.
TDbTable PayMethods()
{
    return WithCodeRows(NamedCodes("PayMethods", "Pay_method"),
                        {
                            {0, "نقدى", "Cash"},
                            {2, "بطاقة", "Card"},
                            {1, "شيك", "Check"},
                        });
}

// ---------------------------------------------------------------------------------------------
// Leasing tables
// ---------------------------------------------------------------------------------------------

TDbTable Lease()
{
    // Estate_id and Unit_id together name a row of Units, whose key is that pair. Rental_Val and
    // Ins_Val have no default, so leaving them out stores null, and SQL arithmetic with null gives
    // null. Date_in and Date_Out fall back to 0 instead, so a missing date is tested as 0.
    QList<TDbColumn> columns = {
        IntCol("Lease_ID"),
        IntCol("Trans_Date"),
        IntCol("Estate_id"),
        SmallCol("Unit_id"),
        IntCol("Tenant_id"), // an Integer like the tenant's own key, so every tenant fits
        SmallCol("Sponser_ID"),
        VarCol("Phone_No", 50),
        IntCol("Lease_Date"),
        SmallCol("Lease_Period"),
        MoneyCol("Rental_Val"),
        Default(IntCol("Date_in"), 0),
        Default(IntCol("Date_Out"), 0),
        SmallCol("Pay_Way"),
        MoneyCol("Ins_Val"),
        Default(SmallCol("User_id"), 0),
    };
    columns += MoneyColumns({"Credits", "InsuranceCredits", "InsuranceDebits"});
    columns.append(Default(BitCol("Checked_Out"), 0));
    // The tax columns are not marked as added by the upgrade here, while in Damages and Mantenance
    // the same names are.
    columns += MoneyColumns(TaxColumnNames(true));
    columns.append(MoneyCol("Rental_Total_A_Tax"));
    columns.append(Upgrade(Default(MoneyCol("Total_Cost"), 0)));
    // The columns from Total_Cost to PayDate are the ones the upgrade adds to an existing Lease
    // table, and they come last. Text columns get no default, so the notes of older leases are
    // null rather than empty.
    for (const char *name : {"remark", "Note1", "Note2", "Note3"})
        columns.append(Upgrade(TextCol(name)));
    columns.append(Upgrade(Default(IntCol("PayDate"), 0)));
    return Table("Lease", columns, {"Lease_ID"});
}

// Damage_id numbers the damages of one unit, since the key is the pair. Its default is 0, so an
// insert that leaves it out works once for a unit and then hits the key; the writer has to give
// the next number. The index on Lease_ID serves the search by lease, which the key cannot.
TDbTable Damages()
{
    QList<TDbColumn> columns = {
        NotNull(IntCol("Unit_ID")),         Default(IntCol("Damage_id"), 0),     Default(IntCol("Lease_ID"), 0),
        Default(IntCol("Damage_date"), 0),  Default(SmallCol("Damage_time"), 0), VarCol("DamageDescription_a", 250),
        VarCol("DamageDescription_e", 250), Default(MoneyCol("Qty"), 0),         Default(MoneyCol("Cost"), 0),
        Default(SmallCol("User_id"), 0),
    };
    columns += MoneyColumns(TaxColumnNames(false), true);
    return Table("Damages", columns, {"Unit_ID", "Damage_id"}, {Index("Damages_Key_1", {"Lease_ID"}, false)});
}

// Built like Damages, with Mantain_id as the number within the unit, the same need to supply it,
// and the same later added tax columns. It differs in having a start and an end date, both 0 when
// not given, and one description column instead of two.
TDbTable Mantenance()
{
    QList<TDbColumn> columns = {
        NotNull(IntCol("Unit_ID")),         Default(IntCol("Mantain_id"), 0),       Default(IntCol("Lease_ID"), 0),
        Default(IntCol("Mantain_date"), 0), Default(IntCol("Mantain_End_Date"), 0), VarCol("Mantain_Description", 250),
        Default(MoneyCol("Qty"), 0),        Default(MoneyCol("Cost"), 0),           Default(SmallCol("User_id"), 0),
    };
    columns += MoneyColumns(TaxColumnNames(false), true);
    return Table("Mantenance", columns, {"Unit_ID", "Mantain_id"}, {Index("Mantenance_Key_1", {"Lease_ID"}, false)});
}

// The key is Unit_ID with Row_id and leaves out Lease_ID, so row numbers have to run on through
// all the leases of a unit. Starting again at 1 for a new lease would collide with the rows of the
// previous one.
TDbTable BillsC()
{
    QList<TDbColumn> columns = {
        NotNull(IntCol("Unit_ID")),           Default(IntCol("Lease_ID"), 0),      Default(SmallCol("Row_id"), 0),
        Default(SmallCol("Service_id"), 0),   Default(IntCol("Service_date"), 0),  Default(IntCol("Service_dateH"), 0),
        Default(SmallCol("Service_time"), 0), VarCol("ServiceDescription_a", 250), VarCol("ServiceDescription_e", 250),
        Default(MoneyCol("Qty"), 0),          Default(MoneyCol("Cost"), 0),        VarCol("RefServiceID", 15),
        Default(SmallCol("User_id"), 0),
    };
    columns += MoneyColumns(TaxColumnNames(true));
    columns.append(Default(BitCol("sent"), 0));
    TDbTable table = Table("Bills_c", columns, {"Unit_ID", "Row_id"}, {Index("Bills_c_Key_1", {"Lease_ID"}, false)});
    // The table as a whole is missing from older databases, so the flag is set here and the tax
    // columns above are made without it.
    table.addedByUpgrade = true;
    return table;
}

// ---------------------------------------------------------------------------------------------
// Cash tables
// ---------------------------------------------------------------------------------------------

TDbTable TenantLedger()
{
    // There is one row per tenant, year and month, and none of the three has a default. Posting to
    // a month therefore has to find its row or insert it first, with the six amounts starting at
    // 0.
    QList<TDbColumn> columns = {NotNull(IntCol("Tenant_id")), NotNull(SmallCol("Year_id")),
                                NotNull(SmallCol("Month_id"))};
    columns += LedgerMoneyColumns();
    return Table("Tenant_ledger", columns, {"Tenant_id", "Year_id", "Month_id"});
}

// Used for Cash_ledger and Cash_Insurance_ledger. With only year and month in the key, a month has
// a single row for the whole table, so postings of different users to the same month update the
// same row.
TDbTable CashLedger(const char *name)
{
    QList<TDbColumn> columns = {NotNull(SmallCol("Year_id")), NotNull(SmallCol("Month_id"))};
    columns += LedgerMoneyColumns();
    return Table(name, columns, {"Year_id", "Month_id"});
}

// Used for CashTransfer and CashInsuranceTransfer. Both voucher numbers are not null and have no
// default, so they have to be known when the transfer is inserted. Deleted starts at 0 and lets a
// row be marked instead of removed, so queries have to look at it.
TDbTable CashTransfer(const char *name)
{
    return Table(name,
                 {NotNull(IntCol("Transfer_id")), IntCol("Transfer_date"), SmallCol("Transfer_time"),
                  Default(SmallCol("User_id"), 0), Default(SmallCol("User_ID_From"), 0),
                  Default(SmallCol("User_ID_To"), 0), Default(MoneyCol("Amount"), 0),
                  NotNull(IntCol("Voucher_ID_From")), NotNull(IntCol("Voucher_ID_To")), VarCol("Remarks", 100),
                  Default(BitCol("Deleted"), 0)},
                 {"Transfer_id"});
}

// Differs from CashTransfer in moving an amount between two books instead of two users, and in
// carrying Cust_id and Bill_id, both 0 when not given. It needs both voucher numbers at insert in
// the same way.
TDbTable CashTransferBetweenBooks()
{
    return Table("CashTransferBetweenBooks",
                 {NotNull(IntCol("Transfer_id")), IntCol("Transfer_date"), SmallCol("Transfer_time"),
                  Default(MoneyCol("Cust_id"), 0), Default(MoneyCol("Bill_id"), 0), Default(SmallCol("User_id"), 0),
                  Default(SmallCol("Book_ID_From"), 0), Default(SmallCol("Book_ID_To"), 0),
                  Default(MoneyCol("Amount"), 0), NotNull(IntCol("Voucher_ID_From")), NotNull(IntCol("Voucher_ID_To")),
                  VarCol("Remarks", 100), Default(BitCol("Deleted"), 0)},
                 {"Transfer_id"});
}

// A voucher is identified by number and type together: number 7 can exist once for each type, so a
// lookup or update by Voucher_id alone can touch several vouchers. Lease_ID, Tenant_id and Unit_id
// fall back to 0, not null, when a voucher belongs to none.
TDbTable Vouchers()
{
    // Key_4 and Key_6 hold the same seven columns in a different order: Key_4 starts with User_id
    // for the sum of one user, Key_6 with Pay_method for the sum over everyone. Credits and Debits
    // stand at the end so that the amounts come from the index. A sum that reads one more column
    // loses this unless the column is added to both.
    return Table(
        "Vouchers",
        {IntCol("Voucher_id"),
         SmallCol("Voucher_type"),
         IntCol("Voucher_date"),
         SmallCol("Voucher_time"),
         Default(IntCol("Lease_ID"), 0),
         Default(IntCol("Tenant_id"), 0),
         Default(IntCol("Unit_id"), 0),
         Default(SmallCol("Pay_method"), 0),
         SmallCol("Expense_id"),
         VarCol("Check_id", 20),
         IntCol("Check_date"),
         VarCol("Check_bank", 50),
         SmallCol("Card_type"),
         VarCol("Remarks", 100),
         Default(MoneyCol("Debits"), 0),
         Default(MoneyCol("Credits"), 0),
         Default(SmallCol("User_id"), 0),
         Default(BitCol("Deleted"), 0),
         Default(BitCol("Is_Transfer"), 0),
         Default(BitCol("Is_insTransfer"), 0)},
        {"Voucher_id", "Voucher_type"},
        {Index("Vouchers_Key_1", {"Voucher_date"}, false), Index("Vouchers_Key_2", {"Tenant_id"}, false),
         Index("Vouchers_Key_3", {"Unit_id"}, false),
         // The box sums (of one user, of every user) read these alone, without the rows.
         Index("Vouchers_Key_4",
               {"User_id", "Pay_method", "Voucher_date", "Voucher_type", "Deleted", "Credits", "Debits"}, false),
         Index("Vouchers_Key_5", {"Lease_ID"}, false),
         Index("Vouchers_Key_6",
               {"Pay_method", "Voucher_date", "Voucher_type", "Deleted", "User_id", "Credits", "Debits"}, false),
         // The next number of a type is read from its end, however many vouchers the others have.
         Index("Vouchers_Key_7", {"Voucher_type", "Voucher_id"}, false)});
}

// The running balances of the cash boxes (Voucher_Sets.h), kept by the voucher postings: the net
// (Credits - Debits) of each user's day in a box, and each user's total. An older database gets
// them from its vouchers when the upgrade makes them (CashBoxFillSql).
TDbTable CashBoxDays()
{
    // The key starts with box and user, so it serves one user's days in date order. It cannot seek
    // by date across users, which is what the extra index is for. A day has one row per box and
    // user, so a posting changes Net in place when the row is there and inserts it otherwise.
    TDbTable table = Table("Cash_box_days",
                           {NotNull(SmallCol("Box_id")), NotNull(IntCol("User_id")), NotNull(IntCol("Voucher_date")),
                            Default(MoneyCol("Net"), 0)},
                           {"Box_id", "User_id", "Voucher_date"},
                           // The days of every user after a day, for the boxes of every user.
                           {Index("Cash_box_days_Key_1", {"Box_id", "Voucher_date"}, false)});
    table.addedByUpgrade = true;
    return table;
}

// Keyed like Cash_box_days without the date, so there is one row per box and user. A posting that
// changes a day has to change this row in the same transaction, or the total no longer equals the
// sum of the days.
TDbTable CashBoxTotals()
{
    TDbTable table = Table("Cash_box_totals",
                           {NotNull(SmallCol("Box_id")), NotNull(IntCol("User_id")), Default(MoneyCol("Net"), 0)},
                           {"Box_id", "User_id"});
    table.addedByUpgrade = true;
    return table;
}

// ---------------------------------------------------------------------------------------------
// Document archive and user tables (made by the schema upgrade in older databases)
// ---------------------------------------------------------------------------------------------

TDbTable ArchiveTable(const char *name, const QList<TDbColumn> &columns, const QStringList &primaryKey,
                      const QList<TDbIndex> &indexes = {})
{
    // Same arguments as Table, with the whole table marked as missing from older databases. The
    // columns of these tables therefore need no Upgrade of their own. A column added to one of
    // them later does, since some databases will already have the table.
    TDbTable table = Table(name, columns, primaryKey, indexes);
    table.addedByUpgrade = true;
    return table;
}

// Parent_id falls back to 0, so a folder inserted without a parent is found by Parent_id = 0 and
// not by a test for null. The index on it serves reading the tree one level at a time.
TDbTable Folders()
{
    return ArchiveTable("Folders",
                        {NotNull(IntCol("Folder_id")), Default(IntCol("Parent_id"), 0), VarCol("Caption", 255),
                         Default(IntCol("Doc_count"), 0), VarCol("Map", 40), Default(IntCol("Locked"), 0),
                         IntCol("Owner_USer_ID"), IntCol("User_id"), VarCol("Folder_code", 255), IntCol("Class_ID"),
                         IntCol("Current_Assignment_Id")},
                        {"Folder_id"}, {Index("Folders_Key_1", {"Parent_id"}, false)});
}

// Treatment_id is Money in all the archive tables that have it, including Doc_TreatmentStore where
// it is the key, so its type has to be changed in all of them or in none. The two indexes find the
// documents of a folder and of a treatment.
TDbTable DocStore()
{
    return ArchiveTable(
        "Doc_Store",
        {NotNull(IntCol("Doc_id")), MoneyCol("Treatment_id"), IntCol("Folder_id"), Default(IntCol("Doc_type"), 0),
         VarCol("Doc_name", 256), TextCol("Doc_path"), IntCol("Owner_USer_ID"), IntCol("User_id"), IntCol("Class_ID"),
         IntCol("Parent_Class_ID"), Default(IntCol("Doc_ver"), 0), Default(SmallCol("Status_ID"), 0),
         IntCol("Status_Date"), Default(IntCol("Locked"), 0), TextCol("Remarks"), IntCol("Current_Assignment_Id")},
        {"Doc_id"},
        {Index("Doc_Store_Key_1", {"Folder_id"}, false), Index("Doc_Store_Key_2", {"Treatment_id"}, false)});
}

// Each version of a document has its own row, and both parts of the key have to be given at
// insert. A new version is a new row, and the earlier ones stay until they are deleted.
TDbTable DocVer()
{
    return ArchiveTable("Doc_Ver",
                        {NotNull(IntCol("Doc_id")), NotNull(IntCol("Doc_ver")), MoneyCol("Treatment_id"),
                         IntCol("Folder_ID"), IntCol("Date_in"), IntCol("Time_in"), VarCol("Doc_map", 100),
                         IntCol("Doc_size"), IntCol("Doc_CRC"), IntCol("User_id"), TextCol("Remarks")},
                        {"Doc_id", "Doc_ver"});
}

TDbTable DocTreatmentStore()
{
    return ArchiveTable("Doc_TreatmentStore",
                        {NotNull(MoneyCol("Treatment_id")), IntCol("Folder_id"), Default(IntCol("Locked"), 0),
                         IntCol("User_Id"), IntCol("Owner_USer_ID"), TextCol("Remarks"), IntCol("Class_id"),
                         IntCol("Parent_Class_ID")},
                        {"Treatment_id"}, {Index("Doc_TreatmentStore_Key_1", {"Folder_id"}, false)});
}

TDbTable ValueLists()
{
    return ArchiveTable(
        "ValueLists",
        {NotNull(IntCol("List_id")), VarCol("Table_Name", 64), VarCol("Tb_Key", 64), VarCol("Tb_FieldName", 64)},
        {"List_id"});
}

// A value can hang on a document, a folder or a treatment; the columns that do not apply stay 0.
// Each index pairs one of these owners with Field_id, so one field of one owner is found directly.
// None is unique and there is no primary key, so a writer that does not look first can store a
// field twice.
TDbTable VellidorInfo()
{
    return ArchiveTable("VellidorInfo",
                        {Default(IntCol("Doc_id"), 0), Default(IntCol("Folder_ID"), 0),
                         Default(MoneyCol("Treatment_id"), 0), Default(MoneyCol("Dept_ID"), 0),
                         Default(MoneyCol("EMp_Id"), 0), NotNull(IntCol("Field_id")), TextCol("Field_data")},
                        {},
                        {Index("VellidorInfo_Key_1", {"Doc_id", "Field_id"}, false),
                         Index("VellidorInfo_Key_2", {"Folder_ID", "Field_id"}, false),
                         Index("VellidorInfo_Key_3", {"Treatment_id", "Field_id"}, false)});
}

// There is no key and no unique index, so the same keyword can be stored repeatedly, even for one
// document. Searches by keyword and by document have an index, while those by folder or treatment
// read the table.
TDbTable Keywords()
{
    return ArchiveTable("Keywords",
                        {Default(IntCol("Doc_id"), 0), Default(MoneyCol("Treatment_id"), 0),
                         Default(IntCol("Folder_ID"), 0), NotNull(VarCol("Keyword", 100))},
                        {}, {Index("Keywords_Key_1", {"Keyword"}, false), Index("Keywords_Key_2", {"Doc_id"}, false)});
}

// Doc_id and Folder_id both fall back to 0, so an assignment can name either one. Completed starts
// at 0, while the completion date, time and user stay null until they are written.
TDbTable DocAssignent()
{
    return ArchiveTable(
        "Doc_Assignent",
        {NotNull(IntCol("Assignment_Id")), Default(IntCol("Doc_id"), 0), Default(IntCol("Folder_id"), 0),
         IntCol("Class_ID"), IntCol("Assign_Date"), IntCol("Complete_Date"), IntCol("Complete_Time"),
         Default(BitCol("Completed"), 0), IntCol("Actual_Days"), IntCol("Completed_User_ID")},
        {"Assignment_Id"},
        {Index("Doc_Assignent_Key_1", {"Doc_id"}, false), Index("Doc_Assignent_Key_2", {"Folder_id"}, false)});
}

// Tables of workflows that the archive only keeps pointing at moved and deleted documents.
TDbTable DocumentLinks(const char *name, const char *indexName)
{
    // The index name is a parameter because some databases want index names to be unique across
    // the whole schema, not just within a table. There is no key and both columns can be null, so
    // several rows may point at one document.
    return ArchiveTable(name, {IntCol("Doc_id"), IntCol("Folder_ID")}, {}, {Index(indexName, {"Doc_id"}, false)});
}

// One row per user table. Names are unique regardless of letter case, as they are compared.
TDbTable TableList()
{
    // As with user names, keys[0] is the only key of the index, and lowerCase makes "Cars" and
    // "cars" the same table name. TableSchema is made with Col directly because it is the one Blob
    // column and has no builder of its own.
    TDbIndex byName = Index("Table_List_Key_1", {"Table_Name"}, true);
    byName.keys[0].lowerCase = true;
    return ArchiveTable("Table_List",
                        {NotNull(IntCol("Table_id")), IntCol("Class_ID"), NotNull(VarCol("Table_Name", 64)),
                         VarCol("Table_Display_Name", 100), Col("TableSchema", TDbType::Blob), TextCol("Lists"),
                         VarCol("ParentField", 64)},
                        {"Table_id"}, {byName});
}

// Tables needing only a line or two are written in place; the larger ones have their own
// functions. A table added to this list becomes part of the main schema through
// BuildDatabaseSchema.
QList<TDbTable> ArchiveTables()
{
    return {
        Folders(),
        DocStore(),
        DocVer(),
        DocTreatmentStore(),
        ArchiveTable("File_Type", {NotNull(IntCol("Type_id")), VarCol("File_ext", 20)}, {"Type_id"}),
        ArchiveTable("Classes", {NotNull(IntCol("Class_Id")), VarCol("Class_Name", 100)}, {"Class_Id"}),
        ArchiveTable("ClassFields",
                     {NotNull(IntCol("Class_id")), NotNull(IntCol("Field_id")), Default(SmallCol("Allow_Inhirit"), 0)},
                     {"Class_id", "Field_id"}),
        ArchiveTable("CustomFields", {NotNull(IntCol("Field_id")), VarCol("Field_name", 100), IntCol("List_id")},
                     {"Field_id"}),
        VellidorInfo(),
        ValueLists(),
        ArchiveTable("ValueListsD", {NotNull(IntCol("List_id")), NotNull(IntCol("Row_id")), VarCol("Row_data", 255)},
                     {"List_id", "Row_id"}),
        Keywords(),
        ArchiveTable("Doc_RelationShips", {NotNull(IntCol("Doc_id")), NotNull(IntCol("Rel_Doc_ID"))},
                     {"Doc_id", "Rel_Doc_ID"}),
        ArchiveTable("Treatment_RelationShips",
                     {NotNull(MoneyCol("Treatment_id")), NotNull(MoneyCol("Rel_Treatment_id")), IntCol("Rel_id"),
                      VarCol("Rel_Name", 100), TextCol("Rel_Remark")},
                     {}, {Index("Treatment_RelationShips_Key_1", {"Treatment_id"}, false)}),
        DocAssignent(),
        ArchiveTable("SecFolderDoc",
                     {IntCol("Folder_Id"), IntCol("Doc_Id"), IntCol("User_Id"), Default(IntCol("Folder_perm"), 0),
                      Default(IntCol("Doc_Perm"), 0)},
                     {}, {Index("SecFolderDoc_Key_1", {"User_Id", "Folder_Id", "Doc_Id"}, false)}),
        DocumentLinks("DocumentTransitionHistory", "DocumentTransitionHistory_Key_1"),
        DocumentLinks("WorkflowInbox", "WorkflowInbox_Key_1"),
        DocumentLinks("WorkflowProcessInstance", "WorkflowProcessInstance_Key_1"),
        TableList(),
    };
}

// A table function counts only once it is listed here: a table left out is neither created nor
// known to IsSchemaTable. No table describes a foreign key, so keeping rows of different tables in
// step, for example when a lease is deleted, is up to the statements that change them.
TDbSchema BuildDatabaseSchema()
{
    return TDbSchema{QList<TDbTable>{
                         SecUsers(),
                         SecPasswords(),
                         MadeUserTables(),
                         SecUsersList(),
                         SecLog(),
                         Settings(),
                         Areas(),
                         ListNames(),
                         Lists(),
                         EstateTypes(),
                         Owners(),
                         Owners2(),
                         Tenants(),
                         Estates(),
                         Photos(),
                         Units(),
                         VoucherTypes(),
                         PayMethods(),
                         NamedCodes("Sponsers", "Sponser_id"),
                         Lease(),
                         Damages(),
                         Mantenance(),
                         BillsC(),
                         TenantLedger(),
                         CashLedger("Cash_ledger"),
                         CashLedger("Cash_Insurance_ledger"),
                         CashTransfer("CashTransfer"),
                         CashTransfer("CashInsuranceTransfer"),
                         CashTransferBetweenBooks(),
                         Vouchers(),
                         CashBoxDays(),
                         CashBoxTotals(),
                     }
                     + ArchiveTables()};
}

// ---------------------------------------------------------------------------------------------
// Central list tables
// ---------------------------------------------------------------------------------------------

TDbTable DbList()
{
    // The Bit columns all start at 0, ISActive included, so a new entry is inactive until the
    // insert or a later update sets it. Only DBID is needed to store a row; the text columns are
    // null when left out.
    return Table("DBList",
                 {IntCol("DBID"), TextCol("Company"), TextCol("Remark"), VarCol("DBName", 50),
                  Default(BitCol("ISAccess"), 0), TextCol("Access_DBPath"), TextCol("SQL_ServerName"),
                  TextCol("SQL_DBNAme"), Default(BitCol("ISWindowsAuthentication"), 0),
                  Default(BitCol("ISSQLServerAuthentication"), 0), TextCol("SQL_UserID"), TextCol("SQL_Password"),
                  TextCol("connectionstring"), IntCol("group_Id"), Default(BitCol("ISGroup"), 0),
                  Default(BitCol("ISActive"), 0), Default(BitCol("IsStandAloneMode"), 0)},
                 {"DBID"});
}

// Device and UnkownDevices share these columns, so a row can be copied from one to the other
// column by column. Neither has a primary key or an index: the same device can be inserted twice,
// and looking one up reads the table.
TDbTable Devices(const char *name)
{
    QList<TDbColumn> columns = {IntCol("DBID"), IntCol("ID")};
    // The stamps and both delays are text of up to 50 characters, so comparing or sorting them as
    // numbers needs a conversion: as text, "9" comes after "10".
    for (const char *text :
         {"GroupName", "DevSN", "DevName", "ATTLOGStamp", "OPERLOGStamp", "ATTPHOTOStamp", "ErrorDelay", "Delay"})
        columns.append(VarCol(text, 50));
    // This append takes a list and adds its columns one by one behind those above, which keeps the
    // table's column order the order written here.
    columns.append(QList<TDbColumn>{VarCol("TransFlag", 100),
                                    VarCol("Realtime", 1),
                                    VarCol("TransInterval", 10),
                                    VarCol("TransTimes", 60),
                                    VarCol("Encrypt", 1),
                                    TimeStampCol("LastRequestTime"),
                                    VarCol("DevIP", 50),
                                    VarCol("DevMac", 50),
                                    VarCol("DevFPVersion", 50),
                                    VarCol("DevFirmwareVersion", 50),
                                    IntCol("UserCount"),
                                    IntCol("AttCount"),
                                    IntCol("FpCount"),
                                    VarCol("TimeZone", 50),
                                    IntCol("Timeout"),
                                    IntCol("SyncTime"),
                                    VarCol("VendorName", 50),
                                    IntCol("Parent_ID"),
                                    Default(BitCol("Is_Group"), 0),
                                    Default(BitCol("Is_Active"), 0)});
    return Table(name, columns, {});
}

} // namespace

// The static local is built by the first call, and C++ lets only one thread do it while the others
// wait. The reference stays good until the program ends, and the schema is const, so callers share
// it and copy it if they need a changed one.
const TDbSchema &DatabaseSchema()
{
    static const TDbSchema schema = BuildDatabaseSchema();
    return schema;
}

// Kept apart from DatabaseSchema because it describes another database: its tables are not found
// by IsSchemaTable and are not created by DatabaseCreateSql.
const TDbSchema &CentralListSchema()
{
    static const TDbSchema schema{{DbList(), Devices("Device"), Devices("UnkownDevices")}};
    return schema;
}

// Compares the whole name, ignoring letter case: "SECUSERS" is found, while a name with quotes or
// a schema prefix is not, so the caller has to strip those first. An empty name gives false, and
// so do tables that users made, since they are not part of the fixed schema.
bool IsSchemaTable(const QString &name)
{
    const QList<TDbTable> &tables = DatabaseSchema().tables;
    return std::any_of(tables.cbegin(), tables.cend(),
                       [&](const TDbTable &table) { return table.name.compare(name, Qt::CaseInsensitive) == 0; });
}

// Only gives the names; keeping client statements away from these tables is the work of the code
// that asks for them. A new table that clients may not read has to be added here as well as to
// BuildDatabaseSchema.
QStringList ServerOnlyTables()
{
    return {QStringLiteral("secPasswords"), QStringLiteral("Made_User_Tables")};
}

// The statements are in the order they have to run: the tables come first, so a database function
// whose text refers to a table finds it there.
QStringList DatabaseCreateSql(const TSqlDialect &dialect)
{
    return CreateSchemaSql(dialect, DatabaseSchema()) + dialect.databaseFunctionSql();
}

// The same statements as one text, each ended with ";" and a line break, so "A" and "B" give
// "A;\nB;\n". It is meant to be read or run as a whole: cutting it at ";" could split a function
// body, and DatabaseCreateSql already gives the statements one by one.
QString DatabaseCreateScript(const TSqlDialect &dialect)
{
    QString script;
    for (const QString &statement : DatabaseCreateSql(dialect))
        script += statement + QStringLiteral(";\n");
    return script;
}

// Unlike DatabaseCreateSql it adds no database functions, so statements run against the central
// list cannot count on them.
QStringList CentralListCreateSql(const TSqlDialect &dialect)
{
    return CreateSchemaSql(dialect, CentralListSchema());
}
