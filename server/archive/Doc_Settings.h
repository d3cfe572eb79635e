#pragma once

// The archive's general settings (rows of the session database's Settings table) and the
// completion of a document's current assignment.
//
// The archive's conventions hold (Doc_Archive): logged-in sessions only, the session's own
// database, every value bound. Every function throws Exception with the reason.

#include "server/archive/Doc_Archive.h"
#include <QString>

class TDbConnection;

// Settings row 2 is the archive's storage root, from which every stored file's path is made: a
// value for it must name an existing folder by an absolute path that StorageRootError accepts
// (inside the storage parent of the server's settings file), else the row is left as it is and
// Exception gives the reason. The database's identity (Database_Identity.h), which names the folder
// of its stored files, is never written by a client: refused the same way.
void CheckArchiveSettingValue(int settingId, const QString &value);

// True when the caller may change the archive's settings rows: the session's user has
// CanEditPerm (the right of DocSaveGeneralSetting), or the server itself calls (no session).
bool MayChangeArchiveSettings();

// Actual_Days of an assignment: the span between the two date integers in whole years, months
// and days (DateIntSpan), counted as years * 365 + months * 30 + days; 0 when either is not a
// date.
int AssignmentDays(int assignDate, int completeDate);

// Marks the document's current assignment (Doc_Store.Current_Assignment_Id) completed by the
// user at the server's date and time, with its Actual_Days from its Assign_Date and its
// Complete_Date as stored before. False, with nothing changed, for a document without a current
// assignment; an assignment already completed keeps its first completion (and the result is
// true).
bool CompleteAssignment(TArchiveSession &admin, TDbConnection &db, int docId, int userId);

// ---- The archive client's calls ---------------------------------------------------------------
//
// Published by the session's data methods under the same names (server/Method_Admin.h says what each
// takes and answers); each runs on the archive session it is given.

QString DocReadGeneralSetting(TArchiveSession &admin, int Set_Id, const QString &Set_DefaultValue);
void DocSaveGeneralSetting(TArchiveSession &admin, int Set_Id, const QString &Set_Name,
                           const QString &Set_DefaultValue);
void DocReadSetupOptions(TArchiveSession &admin, int User_Id, int Dept_ID);
bool DocMarkAssignedTaskComplted(TArchiveSession &admin, int pDoc_id, int PuserID);
void DocUpdateLogUser(TArchiveSession &admin, int pUser_ID, int op_Security, int op_Table, const QString &pRemarks,
                      qint16 PTable_ID, double PAutoNo);
