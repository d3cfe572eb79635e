#pragma once

// Tables that the archive client's users design: a design (a list of fields with one of nine
// designer types) becomes a column schema, and the column schema becomes the statements that
// create or change the table on the session's engine. The builders only read: they take the
// table's columns and indexes as the catalogue gave them and return statements, which the
// user-table methods of TMethodAdmin run in one transaction.
//
// Every name that goes into a statement (table, column, index) is first checked to be a plain
// identifier (UserTableNameError) and then quoted the way the engine keeps an unquoted name
// (TSqlDialect::quotedIdentifier). Names compare without regard to letter case.
//
// Designer types and the engines' types (codes are ADO data-type codes, kept in DATA_TYPE):
//   0 VarChar (200), FSize or 400 long     varchar(n)
//   1 Integer (3)                           integer
//   2 Date (7), 3 Time (134)                integer: the system's date and time integers
//   4 Boolean (11)                          the engine's Bit (0 or 1)
//   5 AutoInc (140)                         the engine's identity key column
//   6 varbinary(max) (128)                  bytes (bytea, BLOB)
//   7 MONEY (6), length 15                  the engine's Money
//   8 list column: VarChar (200) of 1024    varchar(1024)
// Read back from the catalogue (ReadTableSchema), integers come back as Integer (3) or SmallInt
// (2), Money as MONEY (6), bytes as varbinary(max) (128), unbounded texts as LongVarChar (201),
// identity keys as AutoInc (140).

#include "core/Server_Limits.h"
#include "data/DataPacket.h"
#include "db/SqlDialect.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDbConnection;

// One field of a design, as the designer's data set holds it.
struct TDesignField
{
    int Field_id = 0;
    int Data_type = 0; // 0..8
    int Duplicate = 1; // 0: the values must be unique
    QString Field_name;
    int FSize = 0; // type 0: the length; 0 (empty) means 400
    bool ISIMAge = false;
    int Design_order = 0;
    bool ISList = false;
    int List_ID = 0;
    bool IsParentF = false;
};

// One column of a column schema.
struct TColumnSchemaRow
{
    int Field_id = 0;
    QString DOMAIN_NAME;
    QString COLUMN_NAME;
    int DATA_TYPE = 0; // ADO data-type code
    int CHARACTER_MAXIMUM_LENGTH = 0;
    int NUMERIC_PRECISION = 0;
    int NUMERIC_SCALE = 0;
    bool IsImage = false;
    bool ISUnique = false;
    bool ISList = false;
    int List_ID = 0;
    bool IsParentF = false;

    bool operator==(const TColumnSchemaRow &) const = default;
};

// What the catalogue says of an existing table.
struct TExistingTable
{
    QList<TDbColumnInfo> columns;
    QList<TDbIndexInfo> indexes;

    const TDbColumnInfo *column(const QString &name) const;
};

// The catalogue's columns and indexes of the table.
TExistingTable ReadExistingTable(TDbConnection &connection, const QString &table);

// Empty when the name can go into a statement: letters, digits and "_", not starting with a
// digit, at most maxChars characters and 63 bytes of UTF-8; otherwise the reason.
QString UserTableNameError(const QString &name,
                           int maxChars = int(ServerLimitDefault(TServerLimit::UserTableNameChars)));
// Throws Exception with the reason when UserTableNameError finds one.
void RequireUserTableName(const QString &name,
                          int maxChars = int(ServerLimitDefault(TServerLimit::UserTableNameChars)));

// The design in a designer's data packet (docs/data-packets.md): columns are found by name,
// ignoring case; rows are taken in the order of Design_order. Throws Exception for a packet
// without Field_name or Data_type.
QList<TDesignField> DesignFromPacket(const TDataPacket &packet);
// A column schema as a data packet with the columns of TColumnSchemaRow (DATA_TYPE as text), and
// back.
TDataPacket SchemaToPacket(const QList<TColumnSchemaRow> &schema);
QList<TColumnSchemaRow> SchemaFromPacket(const TDataPacket &packet);

// The column schema of an existing table, in column order, numbered from 1, with the codes of the
// type map above; IsImage, ISUnique, ISList, List_ID and IsParentF are left False and 0.
QList<TColumnSchemaRow> ReadTableSchema(TDbConnection &connection, const QString &table);
// One catalogue column in the type map: its code, length, precision and scale.
TColumnSchemaRow ColumnSchemaOf(const TDbColumnInfo &column, bool autoIncrement);

// The column type a schema row is written with on the engine; throws Exception for a code the
// type map has no engine type for.
QString ColumnTypeSql(const TSqlDialect &dialect, const TColumnSchemaRow &row);

class TTable_Operation
{
public:
    QString ListFields; // "name;list id" pairs of the list columns, joined by "|"
    QString ParentField; // the parent-field column
    QList<TColumnSchemaRow> Schema;
    QString SchemaFileName; // the last temporary file made
    // Stored files MigrateTableRows wrote, in the storage root, so that a failed migration can
    // remove them.
    QStringList WrittenFiles;

    // The ADO data-type code's name: "VarChar" for 200, "<Unknown>" for a code the list lacks.
    static QString AdoTypeName(qint16 code);
    // A new name of 32 upper-case hexadecimal digits; with the path, in the program's "Temp"
    // folder (made when missing) and with the extension, else the digits alone.
    static QString NewTempFileName(const QString &extension, bool withPath);
    // The columns that the change builder never alters.
    static bool IsNeverAltered(const QString &column);

    // Appends the design's fields to the column schema (see the type map above) and collects the
    // list columns and the parent field.
    void LoadDesignFields(const QList<TDesignField> &design);
    // Saves the column schema as a data packet in a new temporary file (SchemaFileName).
    void SaveSchemaXml();

    // The unique index (or primary key) on exactly that column: its name, and whether one exists.
    static void FindFieldIndex(const TExistingTable &table, QString &indexName, bool &unique, const QString &column);

    // CREATE TABLE with every column of the schema, then a unique index for each unique column.
    // A schema without columns gives no statement.
    QStringList BuildCreateTableSql(const TSqlDialect &dialect, const QString &table) const;
    // The drops ("|"-separated names, those the table has; indexes on them first) and then the
    // renames ("|"-separated "old.new" pieces) of the table's columns. Throws Exception for a
    // rename of a column the table lacks or to a name that is not plain.
    static QStringList BuildDropRenameSql(const TSqlDialect &dialect, const TExistingTable &existing,
                                          const QString &table, const QString &renames, const QString &deletions);
    // Adds the schema's columns the table lacks, changes the type of those whose type differs and
    // adds the missing unique indexes; the never-altered columns are left alone.
    QStringList BuildAlterTableSql(const TSqlDialect &dialect, const TExistingTable &existing,
                                   const QString &table) const;

    // Inserts the source rows into the table, inside the caller's transaction on the connection.
    // Columns are matched by name ignoring case. Into an existing table (tableExists) the
    // source's AutoNo is not copied, and a bytes column whose table has the text column <name>_1
    // is stored as a file in the storage root, its name in <name>_1 and the row's AutoNo the next
    // number. User_ID, Card_Date (today) and Print_count (0) are set when the table has them. The
    // progress (rows since the last report) goes to the callback at every hundredth row, starting
    // with the first. Throws Exception for a source column the table lacks and for any failure;
    // the files written so far are in WrittenFiles.
    void MigrateTableRows(TDbConnection &connection, const QString &table, const TDataPacket &source, bool tableExists,
                          int userId, const std::function<void(int)> &progress, const QString &storageRoot);
    // Removes the files of WrittenFiles.
    void RemoveWrittenFiles();
};

// ---------------------------------------------------------------------------------------------
// The work of the user-table methods. Each runs in one transaction (RunAsTableOwner) and throws
// Exception for any failure, which leaves the database as it was. Table_List rows are found by
// the table's name without regard to letter case; every value is bound.
// ---------------------------------------------------------------------------------------------

// The user-table methods change only the tables they made themselves, listed in the server-only
// table Made_User_Tables (never a table of the system's schema, nor one a client made otherwise):
// the table is made by CreateUserTable or MigrateUserTable and listed there in the same
// transaction. Throws Exception (in the session's language) for any other table.
void RequireMadeUserTable(TDbConnection &db, const QString &table);

// Runs the work in one transaction on the session's own connection, the one that may change the
// schema (on the server engine the server's own login: the client role may not make tables; a
// table it makes is granted to the client role by the defaults the server set for its tables).
// The stored files the work writes get their real names only once the transaction commits, and
// go when it does not.
void RunAsTableOwner(TDbConnection &owner, const std::function<void(TDbConnection &)> &work);

// Adds the Table_List row of a new user table (the next Table_id; the display name is the name)
// with the class when one is given; its number. Refuses an empty name.
int RegisterUserTable(TDbConnection &db, const QString &table, std::optional<int> classId);
// Records in the table's Table_List row the design (cleared when empty), the list columns and the
// parent field (each only when not empty) and the class when one is given. Nothing happens when
// the table has no row.
void RecordUserTableSchema(TDbConnection &db, const QString &table, const QByteArray &design, const QString &lists,
                           const QString &parentField, std::optional<int> classId);

// Creates the table of the design (a designer's data packet), lists it as made and registers it
// with the design. The name must be new, and neither a table of the schema nor an engine's own
// (pg_..., sqlite_...).
void CreateUserTable(TDbConnection &db, const QString &table, const QByteArray &design, std::optional<int> classId);
// Drops and renames columns, then changes the table to the design, and records the design; a
// made table only (RequireMadeUserTable), as for the reading and changing steps below.
void UpdateUserTable(TDbConnection &db, const QString &table, const QByteArray &design, const QString &deletions,
                     const QString &renames, std::optional<int> classId);
// A table the methods have not made is made from the creation statements (UserTableCreationSql:
// rebuilt from checked names, never run as sent), under the same rules of the name as
// CreateUserTable, listed as made and registered; then the rows (a data packet, when given) are
// loaded. Files written for a migration that fails are removed.
void MigrateUserTable(TDbConnection &db, const QString &table, const QString &creation, const QByteArray &rows,
                      int userId, const std::function<void(int)> &progress, const QString &storageRoot,
                      std::optional<int> classId);
// The column schema of a table with the markers of its Table_List row: image columns (texts of
// 2048 or 254), unique columns, list columns (texts of 1024 named in Lists, DATA_TYPE 8) and the
// parent field.
QList<TColumnSchemaRow> UserTableSchema(TDbConnection &db, const QString &table);
// Gives every row of the table without an AutoNo the next number, telling the callback first
// "Reset:<count>" and then "Update:1" per row; the number of rows numbered.
int NumberRowsWithoutAutoNo(TDbConnection &db, const QString &table,
                            const std::function<void(const QString &)> &notify);
// Turns every bytes column C of the registered table (the "Employee" table excepted) into stored
// files: the text column C_1 and the column AutoNo are added when missing, rows without an AutoNo
// are numbered, each value is written to a file in the storage root and its name into C_1, and C
// is dropped. Progress: rows since the last report at every hundredth row. The table's recorded
// design is cleared when a column was converted. Files written for a conversion that fails are
// removed. True when a column was converted.
bool UpgradeUserTableImages(TDbConnection &db, const QString &table, const QString &storageRoot,
                            const std::function<void(int)> &progress, std::optional<int> classId);
