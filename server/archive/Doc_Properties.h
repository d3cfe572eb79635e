#pragma once

// The properties the archive client's property dialog shows and saves for a folder, a document
// or a treatment: its remark, class, keywords and class-field values, with the class and values
// of the folder that holds it and, for assignments, the class of the current assignment. They
// are made of the values of Doc_Classes and the keywords of Doc_Keywords. The archive client's calls
// of this unit (DocGetFolderProp, ... DocUpdateFolderTreatmentProp) run the routines
// below under the archive's conventions (Doc_Archive); each save runs in one transaction, so a
// save that fails anywhere (its statements, its keywords, its values, the folder's inheritance)
// changes nothing.
//
// A document saved with another folder (DocUpdateFolderDocProp) takes the files of all its
// versions into that folder's directory (Doc_Moves' MoveAllVersionFiles, crash-safe as every
// change of files is); a folder that does not exist refuses the save.
//
// The folder values of a folder are the values with document 0 and that folder (Doc_Classes);
// the document values of a document those with the document, a folder and its treatment.
//
// The routines work inside the caller's transaction and raise Exception with the reason.

#include "core/Money.h"
#include "server/archive/Doc_Archive.h"

#include <QString>

class TDbConnection;

// What the readers fill. A reader sets only what it says; the rest keeps the value it had.
struct TArchiveProps
{
    int docFolderId = 0;
    QString remark;
    int docClassId = 0;
    QString className;
    int folderClassId = 0;
    QString folderClassName;
    QString keywords;
    QString classData;
    QString folderClassData;
    int folderAssignmentId = 0;
    int docAssignmentId = 0;
};

// A folder's class, read from Folders with its Classes row: docClassId and className (empty for
// a class without a row) and classData the folder values; nothing for a folder without a row.
void ReadFolderClassProps(TDbConnection &db, int folderId, TArchiveProps &props);

// docId 0: the folder: docClassId 0, docFolderId the folder, folderClassId its class (0 when it
// has none) and folderClassName that class's name ("0" when the class has no row), classData the
// folder values.
// Otherwise the document: from its Doc_Store row (and its class's Classes row, when there is one)
// docFolderId, remark, docClassId, className, folderClassId (Parent_Class_ID) and, for a parent
// class of 1 or more, folderClassName; keywords; classData the document values kept under the
// given folder and the document's treatment in that folder; folderClassData the folder values of
// docFolderId. A document without a row takes docFolderId from folderId.
void ReadFolderDocProps(TDbConnection &db, int folderId, int docId, TArchiveProps &props);

// The treatment, as a document from its Doc_TreatmentStore row (folderClassName for a parent
// class above 0): keywords the treatment's, classData the treatment's own values (document and
// folder 0), folderClassData the folder values of docFolderId.
void ReadTreatmentProps(TDbConnection &db, Money treatmentId, TArchiveProps &props);

// The current assignment. A document: docFolderId and docAssignmentId from its Doc_Store row,
// docClassId the assignment's class and className that class's name. A folder (docId 0):
// docClassId 0, docFolderId the folder, folderAssignmentId from its Folders row, folderClassId
// the assignment's class and folderClassName its name. A missing row gives 0, a missing name "0".
void ReadAssignmentProps(TDbConnection &db, int folderId, int docId, TArchiveProps &props);

// Saves a document: its remark, folder, class and user; its keywords (Doc_Keywords' rule, the
// new rows with the treatment); its document values under the folder and treatment.
void SaveDocumentProps(TDbConnection &db, int docId, int folderId, Money treatmentId, const QString &remark,
                       const QString &keywords, const QString &classData, int classId, int userId);

// Saves a folder: its class and user; its folder values (kept with the treatment given); the
// class (as Class_ID and Parent_Class_ID) to every document of the folder. Then each of the
// folder's values of a field the class lets its documents inherit (ClassFields.Allow_Inhirit not
// 0) replaces that field's values of every document of the folder: each document holds one row of
// the field with the folder's value, the document's treatment and folder 0.
void SaveFolderProps(TDbConnection &db, int folderId, Money treatmentId, const QString &classData, int classId,
                     int userId);

// Saves a treatment: the remark, class and user of its Doc_TreatmentStore row and of its
// documents; its keywords (and its documents', Doc_Keywords); its own values, and the same values
// as the document values of each of its documents.
void SaveTreatmentProps(TDbConnection &db, Money treatmentId, const QString &remark, const QString &keywords,
                        const QString &classData, int classId, int userId);

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

bool DocGetFolderProp(TArchiveSession &admin, int pFolder_id, int pUser_ID, QString &PDoc_Remark, int &pDoc_Class_Id,
                      QString &pClassName, QString &KeyWords, QString &ClassData);
bool DocGetFolderDocProp(TArchiveSession &admin, int pFolder_id, int pDoc_id, int pUser_ID, int &pDocFolder_ID,
                         QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id,
                         QString &pFolderClass_Name, QString &KeyWords, QString &ClassData, QString &FolderClassData);
bool DocGetFolderTreatmentProp(TArchiveSession &admin, Money pTreatment_id, int pUser_ID, int &pDocFolder_ID,
                               QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName, int &pFolder_Class_Id,
                               QString &pFolderClass_Name, QString &KeyWords, QString &ClassData,
                               QString &FolderClassData);
bool DocGetFolderDocAssignmentProp(TArchiveSession &admin, int pFolder_id, int pDoc_id, int pUser_ID,
                                   int &pDocFolder_ID, QString &PDoc_Remark, int &pDoc_Class_Id, QString &pClassName,
                                   int &pFolder_Class_Id, QString &pFolderClass_Name, QString &ClassData,
                                   QString &FolderClassData, int &FCurrent_Assignment_Id, int &DCurrent_Assignment_Id);
bool DocUpdateFolderDocProp(TArchiveSession &admin, int pDoc_id, int pDocFolder_ID, Money pTreatment_id,
                            const QString &PDoc_Remark, const QString &KeyWords, const QString &ClassData,
                            int pDoc_Class_Id, int pUser_ID);
bool DocUpdateFolderTreatmentProp(TArchiveSession &admin, Money pTreatmentID, const QString &PDoc_Remark,
                                  const QString &KeyWords, const QString &ClassData, int pDoc_Class_Id, int pUser_ID);
