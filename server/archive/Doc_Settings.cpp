/*
 * Reads and saves the archive's settings rows and completes a document's current assignment. The
 * client's calls at the end run inside ArchiveCall or RunArchiveCall, which are told to report
 * failures to the daily log, and hand the work to the functions above them. A value to be saved
 * passes CheckArchiveSettingValue before it is written, and MayChangeArchiveSettings decides
 * whether reading a setting may also store it.
 */
#include "server/archive/Doc_Settings.h"

#include "core/Common_Types_Setup.h"
#include "core/Exception.h"
#include "core/Pellix11_DateInt.h"
#include "core/Server_Texts.h"
#include "db/DbConnection.h"
#include "rpc/RpcSession.h"
#include "server/archive/Doc_Archive.h"
#include "server/base/Pellix11_AdoDB.h"
#include "server/base/Server_Setup.h"
#include "server/files/File_Store.h"
#include "server/security/Method_Rights.h"
#include "server/security/Server_Session.h"

#include <QDateTime>
#include <QFileInfo>

#include <optional>

namespace {

constexpr int kStorageRootSetting = 2;

// A missing row gives an invalid value and an empty column a null one. Both become 0, which
// CompleteAssignment takes as no assignment or no date.
int IntOrZero(const QVariant &value)
{
    return value.isValid() && !value.isNull() ? value.toInt() : 0;
}

} // namespace

bool MayChangeArchiveSettings()
{
    // Without a session the first test already answers true, so SessionState() is asked only when
    // there is a session.
    return !TRpcSession::current() || TMethodRight::Flag(TUserFlag::CanEditPerm).grantedTo(SessionState());
}

void CheckArchiveSettingValue(int settingId, const QString &value)
{
    if (settingId == SettingId::DatabaseIdentity)
        throw Exception(SvrText(TSvrText::TheDatabasesIdentityIsKeptBy));
    // Values of all other rows are accepted unchecked.
    if (settingId != kStorageRootSetting)
        return;
    const QFileInfo folder(value);
    // A relative path would depend on the process's working folder, so it is refused even when it
    // names a folder there. isDir() is also false for a path that does not exist.
    if (value.trimmed().isEmpty() || !folder.isAbsolute() || !folder.isDir())
        throw Exception(SvrText(TSvrText::StorageFolderMustExist, value));
    const QString refused = StorageRootError(value);
    if (!refused.isEmpty())
        throw Exception(refused);
}

int AssignmentDays(int assignDate, int completeDate)
{
    int years = 0, months = 0, days = 0;
    DateIntSpan(assignDate, completeDate, years, months, days);
    // Months count as 30 days whatever their length: a span of 1 year, 2 months and 5 days gives
    // 365 + 60 + 5 = 430.
    return years * 365 + months * 30 + days;
}

bool CompleteAssignment(TArchiveSession &admin, TDbConnection &db, int docId, int userId)
{
    const int assignment = IntOrZero(
        db.scalar(QStringLiteral("SELECT Current_Assignment_Id FROM Doc_Store WHERE Doc_id = ?"), {docId}));
    // An unknown document and one whose Current_Assignment_Id is null or 0 all end here.
    if (assignment == 0)
        return false;
    const QVariantList key{assignment};
    const int assigned = IntOrZero(
        db.scalar(QStringLiteral("SELECT Assign_Date FROM Doc_Assignent WHERE Assignment_Id = ?"), key));
    // Read before the update below, which replaces Complete_Date with today's date; Actual_Days is
    // counted from this earlier value.
    const int completed = IntOrZero(
        db.scalar(QStringLiteral("SELECT Complete_Date FROM Doc_Assignent WHERE Assignment_Id = ?"), key));
    // One reading of the clock serves both columns, so date and time belong together even around
    // midnight.
    const QDateTime now = QDateTime::currentDateTime();
    // Completed = 0 in the condition makes the statement match no row for an assignment already
    // completed, which is how its first completion is kept.
    db.exec(QStringLiteral("UPDATE Doc_Assignent SET Completed = ?, Actual_Days = ?, Complete_Date = ?, "
                           "Complete_Time = ?, Completed_User_ID = ? WHERE Assignment_Id = ? AND Completed = 0"),
            {admin.TrueValue(), AssignmentDays(assigned, completed), DateToDateInt(now), TimeToTimeInt(now.time()),
             userId, assignment});
    return true;
}

// ---- The archive client's calls ---------------------------------------------------------------------------------

QString DocReadGeneralSetting(TArchiveSession &admin, int Set_Id, const QString &Set_DefaultValue)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocReadGeneralSetting:"), QString(), [&] {
        Tx11AdoConnection &connection = admin.Connection();
        if (MayChangeArchiveSettings())
            return connection.GetSetting(Set_Id, Set_DefaultValue).toString();
        // Reading stores a missing row with the caller's default: only for a caller who may
        // change the settings.
        const std::optional<QVariant> stored = connection.Connected() ? connection.FindSetting(Set_Id) : std::nullopt;
        // An empty stored text counts as no value. Without a connection nothing is looked up, and
        // the caller's default is the answer too.
        return !stored || stored->isNull() || stored->toString().isEmpty() ? Set_DefaultValue : stored->toString();
    });
}

void DocSaveGeneralSetting(TArchiveSession &admin, int Set_Id, const QString &Set_Name, const QString &Set_DefaultValue)
{
    RunArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocSaveGeneralSetting:"), [&] {
        // Must come before SetSetting: it throws for a refused value, so the stored row stays as
        // it was. Despite its name, Set_DefaultValue is the value to be stored.
        CheckArchiveSettingValue(Set_Id, Set_DefaultValue);
        admin.Connection().SetSetting(Set_Id, Set_Name.toUpper(), Set_DefaultValue);
    });
}

void DocReadSetupOptions(TArchiveSession &admin, int User_Id, int Dept_ID)
{
    RunArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocReadSetupOptions:"),
                   [&] { ReloadAppSetupData(admin.Connection(), User_Id, Dept_ID); });
}

bool DocMarkAssignedTaskComplted(TArchiveSession &admin, int pDoc_id, int PuserID)
{
    return ArchiveCall(admin, TArchiveReport::DailyLog, QStringLiteral("DocMarkAssignedTaskComplted:"), false, [&] {
        return CompleteAssignment(admin, admin.Connection().connection(), pDoc_id, SessionUserOr(PuserID));
    });
}

void DocUpdateLogUser(TArchiveSession &admin, int, int, int, const QString &, qint16, double)
{
    // The archive client reports its users' actions here; the server keeps no log of them.
}
