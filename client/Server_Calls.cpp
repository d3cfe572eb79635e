#include "client/Server_Calls.h"

#include "client/DM.h"
#include "core/Amount_Text.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_IniFile.h"
#include "core/Server_Texts.h"
#include "data/Field.h"
#include "widgets/Pellix11_Widgets.h"

#include <QPointer>

bool IsAccess = false;
int DBType = 0;
int SqlTrue = 1;
int SqlFalse = 0;

namespace {

const QString kAppDbType = QStringLiteral("AppDBType");

struct TAppliedListener
{
    QPointer<QObject> context;
    QStringList providerNames;
    std::function<void()> action;
};

QList<TAppliedListener> &AppliedListeners()
{
    static QList<TAppliedListener> listeners;
    return listeners;
}

void AnnounceApplied(const QString &providerName)
{
    QList<TAppliedListener> &listeners = AppliedListeners();
    listeners.removeIf([](const TAppliedListener &listener) { return listener.context.isNull(); });
    for (const TAppliedListener &listener : std::as_const(listeners)) {
        if (!listener.providerNames.contains(providerName, Qt::CaseInsensitive))
            continue;
        QMetaObject::invokeMethod(
            listener.context.data(),
            [context = listener.context, action = listener.action] {
                if (context)
                    RunGuarded(action);
            },
            Qt::QueuedConnection);
    }
}

// What a shown failure starts with, in the user's language; the log keeps "Error: ".
QString ShownErrorPrefix()
{
    return BiText(QStringLiteral("خطأ: "), QStringLiteral("Error: "));
}

std::function<bool()> &SetupConnectionStep()
{
    static std::function<bool()> step;
    return step;
}

// The reason a refused apply gives: the first refused row's message, else the session's last
// error on the server.
QString ApplyFailureText(const TClientDataSet &dataSet)
{
    for (const TUpdateError &error : dataSet.LastApplyErrors()) {
        if (!error.Message.trimmed().isEmpty())
            return error.Message;
    }
    try {
        return MethodAdminClient->ErrorMessage();
    } catch (const Exception &error) {
        return error.message();
    }
}

} // namespace

QString SqlQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

void AbortOnServerError()
{
    const QString error = MethodAdminClient->ErrorMessage();
    if (!error.trimmed().isEmpty())
        RaiseLangError(error);
}

void ServerDLookup(const QString &Table, const QString &Field, const QString &Criteria, QVariant &Result)
{
    const QString value = MethodAdminClient->DLookup(LetterPairEncode(Table), LetterPairEncode(Field),
                                                     EncodeFreeText(Criteria));
    if (value == QLatin1String("0"))
        AbortOnServerError();
    Result = value;
}

void ServerNextId(const QString &Table, const QString &KeyField, const QString &Criteria, QVariant &Result)
{
    Result = MethodAdminClient->Get_Next_ID(LetterPairEncode(Table), LetterPairEncode(KeyField),
                                            LetterPairEncode(Criteria));
}

int ServerDCount(const QString &Table, const QString &Criteria)
{
    const int count = MethodAdminClient->DCount(LetterPairEncode(Table), EncodeFreeText(Criteria));
    if (count == 0)
        AbortOnServerError();
    return count;
}

bool ServerExec(const QString &Sql)
{
    const bool done = ServerExecSilent(Sql);
    if (!done) {
        const QString error = MethodAdminClient->ErrorMessage();
        if (!error.trimmed().isEmpty())
            ShowErrorText(error);
    }
    return done;
}

bool ServerExecSilent(const QString &Sql)
{
    return MethodAdminClient->Exec(EncodeFreeText(Sql));
}

bool ServerDeleteRecord(const QString &Table, const QString &Criteria)
{
    return MethodAdminClient->DeleteRecord(LetterPairEncode(Table), EncodeFreeText(Criteria));
}

namespace {

// Every money field without a display format of its own gets the one amount form (AmountFormat,
// "1,000.50"): in the windows, the lists, their footers and the papers printed from them.
void ShowAmountsInTheirForm(TDataSet &DataSet)
{
    for (TField *field : DataSet.Fields()) {
        if (field->DataType() == ftCurrency && field->DisplayFormat().isEmpty())
            field->SetDisplayFormat(AmountFormat);
    }
}

} // namespace

void OpenClientDataSet(std::unique_ptr<TClientDataSet> &DataSet, const QString &ProviderName, const QString &Sql)
{
    try {
        if (!DataSet)
            DataSet = std::make_unique<TClientDataSet>();
        DataSet->Close();
        DataSet->SetReadOnly(false);
        DataSet->SetRemoteServer(&DM().Conn().Provider());
        DataSet->SetProviderName(ProviderName);
        // A provider the server could not point at the SQL is not opened on what it had before.
        if (!MethodAdminClient->SetProviderSQLEncr(LetterPairEncode(ProviderName), EncodeFreeText(Sql), QString()))
            throw Exception(MethodAdminClient->ErrorMessage());
        DataSet->Open();
        ShowAmountsInTheirForm(*DataSet);
    } catch (const Exception &error) {
        if (DataSet)
            DataSet->Close();
        ShowErrorText(ShownErrorPrefix() + error.message());
    }
}

bool ApplyProviderUpdates(TClientDataSet &DataSet, const QString &ProviderName, bool ShowError, TAfterApply After)
{
    QString failure;
    try {
        if (DataSet.ApplyUpdates(0) == 0) {
            if (After == TAfterApply::Refresh)
                MethodAdminClient->RefreshProvider(LetterPairEncode(ProviderName));
            AnnounceApplied(ProviderName);
            return true;
        }
        failure = ApplyFailureText(DataSet);
    } catch (const Exception &error) {
        failure = error.message();
    }
    const QString text = QStringLiteral("Error: ") + failure;
    // A row another user changed since it was read: the user is told in the user's language, and
    // the rows are read again, so that the screen shows what is stored.
    const bool changedMeanwhile = SvrTextOf(failure) == TSvrText::RecordNotFoundOrChangedBy;
    if (changedMeanwhile)
        failure = SvrTextIn(IsRightToLeft(), TSvrText::RecordNotFoundOrChangedBy);
    // The server words its refusals in English; the fixed ones are shown in the user's language.
    if (ShowError)
        ShowErrorText(ShownErrorPrefix() + LangErrorText(failure));
    WriteLogLine(text);
    // Rows another user deleted meanwhile are not there to read: the edits then stay, for the user
    // to cancel.
    if (changedMeanwhile && DataSet.Active() && DataSet.Provider()) {
        try {
            if (!DataSet.Provider()->GetRecords(DataSet.ProviderName()).Rows.isEmpty()) {
                DataSet.CancelUpdates();
                DataSet.Refresh();
            }
        } catch (const Exception &error) {
            WriteLogLine(QStringLiteral("Error: ") + error.message());
        }
    }
    return false;
}

void OnProviderApplied(QObject *Context, const QStringList &ProviderNames, std::function<void()> Action)
{
    AppliedListeners().append({Context, ProviderNames, std::move(Action)});
}

void RecomputeLease(int LeaseId)
{
    MethodAdminClient->UpdateLease_TenantCRedits(LeaseId);
    AnnounceLeaseFigures();
}

void AnnounceLeaseFigures()
{
    AnnounceApplied(LeaseFiguresChanged);
}

void ProviderSql(const QString &Key, const QString &Clause, QString &Sql)
{
    for (const auto &[key, sql] : ProviderTemplates()) {
        if (key.compare(Key, Qt::CaseInsensitive) != 0)
            continue;
        Sql = sql;
        if (!Clause.trimmed().isEmpty())
            Sql.replace(QStringLiteral(":P1"), Clause);
        return;
    }
}

bool InitDatabaseType()
{
    DBType = StrToIntOrZero(ReadIni(kAppDbType, QStringLiteral("DBType"), 0).toString());
    IsAccess = TextToBool(ReadIni(kAppDbType, QStringLiteral("IsAccess"), false).toString());
    if (!DM().Connected() && !DM().ConnectToServer()) {
        if (!SetupConnectionStep() || !SetupConnectionStep()())
            return false;
        DM().ConnectToServer();
    }
    bool isAccess = false;
    if (!MethodAdminClient || !MethodAdminClient->GetConnectionType(isAccess))
        return false;
    IsAccess = isAccess;
    DBType = IsAccess ? 1 : 2;
    WriteIni(kAppDbType, QStringLiteral("DBType"), DBType);
    WriteIni(kAppDbType, QStringLiteral("IsAccess"), IsAccess);
    // True is 1 on both engines (a Bit column holds 0 or 1 everywhere).
    SqlTrue = 1;
    SqlFalse = 0;
    return true;
}

void SetSetupConnectionStep(std::function<bool()> step)
{
    SetupConnectionStep() = std::move(step);
}
