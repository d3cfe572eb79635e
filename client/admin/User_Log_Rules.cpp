/*
 * Turns a user id and two optional date bounds into the SQL of the log list, and settles the
 * report layout and the order of a range. UserLogSql sets the text of UserLogCondition between a
 * fixed select and a fixed order.
 */
#include "client/admin/User_Log_Rules.h"

#include "core/Pellix11_DateInt.h"

QString UserLogCondition(int userId, int startDate, int endDate)
{
    QString condition = QStringLiteral("([secLog].[User_id] =") + QString::number(userId) + QLatin1Char(')');
    // User 7 from 100 with end 0 gives "([secLog].[User_id] =7)and ([secLog].[Log_Date] >=100)";
    // the bracket keeps the parts apart.
    if (startDate != 0)
        condition += QStringLiteral("and ([secLog].[Log_Date] >=") + QString::number(startDate) + QLatin1Char(')');
    if (endDate != 0)
        condition += QStringLiteral("and ([secLog].[Log_Date] <=") + QString::number(endDate) + QLatin1Char(')');
    return condition;
}

QString UserLogSql(int userId, int startDate, int endDate)
{
    return QStringLiteral("Select [secLog].[Log_date] , [secLog].[Log_time] , [secLog].[User_id] ,  "
                          "[secLog].[OP_Remarks] , [secLog].[Sec_ID]  ,[secUsers].[User_name]  From [secLog] "
                          "inner join secUsers on  ( SecLog.User_Id=secUsers.User_ID)")
        + QStringLiteral(" Where ") + UserLogCondition(userId, startDate, endDate)
        + QStringLiteral(" Order by [secLog].[Log_date] , [secLog].[Log_time]");
}

QString UserLogReportFile(bool rightToLeft)
{
    return rightToLeft ? QStringLiteral("UserLog.fr3") : QStringLiteral("eUserLog.fr3");
}

bool IsDateRangeOrdered(int startDate, int endDate)
{
    // Equal bounds pass, so a single day is a valid range.
    return startDate <= endDate;
}
