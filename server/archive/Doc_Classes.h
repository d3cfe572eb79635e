#pragma once

// The archive's classes and their fields. A class (Classes) has class fields (ClassFields), each a
// custom field (CustomFields) that may take its values from a value list (ValueLists with its own
// rows in ValueListsD, or drawn from the table a ValueLists row names). The values of a folder,
// document, treatment, or department and employee are text rows of VellidorInfo keyed by them.
// The archive client's calls of this unit (DocUpdateClassFieldsData, ... DocAddCalssFieldsEncrToDocListView)
// run the routines below under the archive's conventions (Doc_Archive).
//
// Value texts. A set of values travels as one text: items separated by "|", each a field number,
// ";" and the value ("12;North|15;2021"); the value ends at a further ";". An empty text is no
// values. A whole text is read before anything is written: a field number that is not an integer
// (also the empty last item of a text ending in "|") refuses the text, and the stored values
// stay as they were.
//
// The routines work inside the caller's transaction and raise Exception with the reason.

#include "core/Money.h"
#include "server/archive/Doc_Archive.h"

#include <QList>
#include <QString>

class TDbConnection;

// ---- Values ------------------------------------------------------------------------------------

struct TClassFieldValue
{
    int fieldId = 0;
    QString data;

    bool operator==(const TClassFieldValue &) const = default;
};

// The items of a value text in order. Raises Exception ("'x' is not a valid integer value") for a
// field number that is not an integer.
QList<TClassFieldValue> ParseClassFieldValues(const QString &text);

// The rows of VellidorInfo one set of values is kept under. A folder's values have document 0 and
// the folder; a document's its document, folder and treatment; a treatment's only the treatment;
// an employee's only the department and employee.
struct TClassFieldKey
{
    int docId = 0;
    int folderId = 0;
    Money treatmentId;
    Money deptId;
    Money empId;
};

// Replaces the values of the document, folder and treatment of the key (whatever department and
// employee their rows carry) by the values: the old rows go, one row per value is written, its
// department and employee left to the columns' defaults.
void ReplaceClassFieldValues(TDbConnection &db, const TClassFieldKey &key, const QList<TClassFieldValue> &values);
// Replaces the values of the key's department and employee (document, folder and treatment 0).
void ReplaceEmpDeptClassFieldValues(TDbConnection &db, const TClassFieldKey &key,
                                    const QList<TClassFieldValue> &values);
// The values of the key (all five columns) as a value text, in the order they were written.
QString ClassFieldValuesText(TDbConnection &db, const TClassFieldKey &key);

// ---- Fields of a class -------------------------------------------------------------------------

// The next value of the field among the values the class's documents hold (the text rule of
// Tx11AdoConnection::GetNextID: "9" gives "10"), and in canModify whether no document of the class
// holds a value of the field yet.
QString NextClassFieldValue(TArchiveSession &admin, int classId, int fieldId, bool &canModify);

// The deletion tests: true when nothing refers to the class, to the class's field, to the custom
// field, to the value list. A class is referred to by documents of it, a class's field by the
// values documents of the class hold of it (values of folders and treatments do not count), a
// custom field by the classes that have it, a value list by the custom fields that draw on it.
bool CanDeleteClass(TDbConnection &db, int classId);
bool CanDeleteClassField(TDbConnection &db, int classId, int fieldId);
bool CanDeleteCustomField(TDbConnection &db, int fieldId);
bool CanDeleteValueList(TDbConnection &db, int listId);

// The deletions, each refused (Exception) when its test is false, so that nothing can come to
// refer to what goes between the test and the deletion: the class with its fields; the custom
// field; the value list with its own rows.
void DeleteClass(TDbConnection &db, int classId);
void DeleteCustomField(TDbConnection &db, int fieldId);
void DeleteValueList(TDbConnection &db, int listId);

// ---- Value lists -------------------------------------------------------------------------------

// The items of the value list as "key.text|key.text". A list whose ValueLists row names a table
// (Table_Name neither blank nor "0") draws them from that table's columns Tb_Key and Tb_FieldName,
// which must be identifiers of a table the client may read; any other list from its own rows of
// ValueListsD (Row_id and Row_data).
QString ValueListText(TDbConnection &db, int listId);

// ---- The document list's class-field columns ---------------------------------------------------

// What the archive client's document list (its provider "DocList1", whose statement takes the
// three parts as :P1, :P2 and :P3) needs to show the values of chosen class fields:
//  - pivot: one row per document (Doc_ID) with a column A<n> holding the document's value of field
//    n (the least one when it has several);
//  - columns: " Ty.A5 as <name>,Ty.A7 as <name>", the pivot's columns under the fields' names
//    quoted for the engine (the pivot is expected under the name Ty);
//  - fieldsNames: "[Region]|[Year]", the names in brackets ("]" doubled).
// A field without a CustomFields row is named "0".
struct TDocListColumns
{
    QString columns;
    QString pivot;
    QString fieldsNames;
};

// For the field numbers of the text ("|"-separated). Raises Exception for an item that is not an
// integer.
TDocListColumns DocListColumns(TDbConnection &db, const QString &fieldIds);

// The parameter text of "DocList1": columns, pivot and where text joined by ";". Raises Exception
// when a part holds a ";" itself, which would cut it apart.
QString DocListParams(const TDocListColumns &columns, const QString &where);

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

bool DocUpdateClassFieldsData(TArchiveSession &admin, int pFolder_id, int pDoc_id, Money pTreatment_id,
                              const QString &sFieldData, int pUser_ID);
bool DocUpdateEmpDeptClassFieldsData(TArchiveSession &admin, Money Pdept_ID, Money PEmp_ID, const QString &sFieldData,
                                     int pUser_ID);
bool DocGetClassFieldsData(TArchiveSession &admin, Money pDoc_id, Money pFolder_id, Money pTreatment_id, Money Pdept_ID,
                           Money PEmp_ID, QString &sFieldData);
QString DocGetNextClassField_ID(TArchiveSession &admin, int pClass_ID, int pField_Id, bool &CanModifyField);
bool DocCanDeleteClass(TArchiveSession &admin, int pClass_ID);
bool DocCanDeleteClassField(TArchiveSession &admin, int pClass_ID, int pField_Id);
bool DocCanDeleteCustomField(TArchiveSession &admin, int pField_Id);
bool DocCanDeleteVlaueLists(TArchiveSession &admin, int pList_id);
bool DocDeleteClass(TArchiveSession &admin, int pClass_ID, int pUser_ID);
bool DocDeleteCustomField(TArchiveSession &admin, int pField_Id, int pUser_ID);
bool DocDeleteVlaueLists(TArchiveSession &admin, int pList_id, int pUser_ID);
bool DocGetList(TArchiveSession &admin, int pList_id, QString &List);
bool DocAddCalssFieldsToDocListView(TArchiveSession &admin, const QString &FieldList_ids, const QString &SQLWhere,
                                    QString &FieldsNames);
bool DocAddCalssFieldsEncrToDocListView(TArchiveSession &admin, const QString &FieldList_ids,
                                        const QString &EncrSQLWhere, QString &FieldsNames);
