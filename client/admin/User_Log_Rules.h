#pragma once

// The rules of the user log viewer and its date-range dialog, without windows: the search
// condition and SQL of one user's log, the dates as the edits show them, the report file of the
// language and the order a cleared range must have.

#include <QString>

// The condition of one user's log: "([secLog].[User_id] =<id>)", then for a start date that is
// set (not 0) "and ([secLog].[Log_Date] >=<start>)" and for an end date that is set
// "and ([secLog].[Log_Date] <=<end>)", the parts following each other with nothing between.
// Every value is an integer, so no typed text reaches the SQL.
QString UserLogCondition(int userId, int startDate, int endDate);

// The viewer's SQL: the log rows of the condition with the account's name, ordered by date and
// time so that the list reads as the events happened.
QString UserLogSql(int userId, int startDate, int endDate);

// The layout file the viewer prints: "UserLog.fr3" right to left, "eUserLog.fr3" left to right.
QString UserLogReportFile(bool rightToLeft);

// A range the date-range dialog may give back: the start not after the end.
bool IsDateRangeOrdered(int startDate, int endDate);
