#pragma once

// The archive's general settings (rows of the session database's Settings table) and the
// completion of a document's current assignment.
//
// The archive's conventions hold (Doc_Archive): logged-in sessions only, the session's own
// database, every value bound. Every function throws Exception with the reason.

#include <QString>

class TDbConnection;
class TMethodAdmin;

// Settings row 2 is the archive's storage root, from which every stored file's path is made: a
// value for it must name an existing folder by an absolute path, else the row is left as it is.
void CheckArchiveSettingValue(int settingId, const QString &value);

// Actual_Days of an assignment: the span between the two date integers in whole years, months
// and days (DateIntSpan), counted as years * 365 + months * 30 + days; 0 when either is not a
// date.
int AssignmentDays(int assignDate, int completeDate);

// Marks the document's current assignment (Doc_Store.Current_Assignment_Id) completed by the
// user at the server's date and time, with its Actual_Days from its Assign_Date and its
// Complete_Date as stored before. False, with nothing changed, for a document without a current
// assignment; an assignment already completed keeps its first completion (and the result is
// true).
bool CompleteAssignment(TMethodAdmin &admin, TDbConnection &db, int docId, int userId);
