/*
 * Shows one user's log for a period in a modal window, where it can be searched, cleared and
 * printed. The constructor builds the controls, sets both dates to today and runs the first
 * Search, so the data is requested before the window appears. One data set, m_data, feeds the grid
 * and the user name through m_source and is handed to the report as well. The period lives in
 * m_startDate and m_endDate; the edits merely display it, and a changed date reaches the grid at
 * the next Search. ShowUserLog checks the rights before it creates the window.
 */
#include "client/admin/User_Log.h"

#include "client/Common_Client_Report.h"
#include "client/Common_Client_Style.h"
#include "client/Common_Types_Client.h"
#include "client/DM.h"
#include "client/Form_Calendar.h"
#include "client/Server_Calls.h"
#include "client/admin/Ask_For_Range.h"
#include "client/admin/User_Log_Rules.h"
#include "core/Common_Types.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11_DateInt.h"
#include "data/ClientDataSet.h"
#include "data/DataSource.h"
#include "data/DateInt_Fields.h"
#include "data/Field.h"
#include "report/Report.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"
#include "widgets/Pellix11_dbControls.h"
#include "widgets/Pellix11_dbGrid.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace {

const QString ScreenKey = QStringLiteral("User_Log");
const QString NoPermission = QStringLiteral("You do not have permission to do this task");

int Today()
{
    return DateToDateInt(QDateTime::currentDateTime());
}

// The refusal of a right, in the user's language.
void ShowRefusal()
{
    ShowError(LangErrorText(NoPermission));
}

} // namespace

// Members are initialised in the order the class declares them, and m_source takes the pointer
// held by m_data, so m_data must be declared first.
TUserLog::TUserLog(int userId, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      m_userId(userId),
      m_data(std::make_unique<TClientDataSet>()),
      m_source(std::make_unique<TDataSource>(m_data.get()))
{
    setObjectName(QStringLiteral("UserLog"));
    auto *caption = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("سجل مستخدم"),
                                            QStringLiteral("User Log"));
    // The window is frameless, so this panel stands in for the title bar the user would drag it
    // by.
    caption->SetMovable(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(caption);
    layout->addLayout(BuildUserLine());
    layout->addLayout(BuildPeriod());
    layout->addWidget(BuildGrid(), 1);
    layout->addLayout(BuildToolbar());
    resize(680, 420);

    m_fx = NewBiControl<Tx11Form>(this, "Fx", QStringLiteral("سجل مستخدم"), QStringLiteral("User Log"));
    m_fx->SetOptions(FoAutoCenter);
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxBeforeOpen(); };
    m_fx->Loaded();

    // Needs the edits built above, since ShowDates writes into them, and must come before Search,
    // which reads both dates. Equal ends make the first period today alone.
    m_startDate = m_endDate = Today();
    ShowDates();
    Search();
}

TUserLog::~TUserLog()
{
    // The grid and the name text are child widgets, destroyed by the base class after m_source and
    // m_data are gone. Detaching them here keeps them from reaching a source that no longer
    // exists.
    m_grid->SetDataSource(nullptr);
    m_userName->SetDataSource(nullptr);
}

QHBoxLayout *TUserLog::BuildUserLine()
{
    m_userName = new Tx11dbText(this);
    m_userName->setObjectName(QStringLiteral("dbUserName"));
    m_userName->SetDataSource(m_source.get());
    m_userName->SetDataField_a(QStringLiteral("User_name"));
    m_userName->SetDataField_e(QStringLiteral("User_name"));
    auto *user = new QHBoxLayout;
    user->addWidget(
        NewBiControl<Tx11Label>(this, "lbUserName", QStringLiteral("اسم المستخدم : "), QStringLiteral("User Name :")));
    user->addWidget(m_userName, 1);
    return user;
}

QHBoxLayout *TUserLog::BuildPeriod()
{
    auto *period = new QHBoxLayout;
    // Captures the local layout by reference, so it may run only inside this function. The click
    // handler it installs outlives the call and therefore captures nothing but this.
    auto addDate = [&](const char *labelName, const char *editName, const QString &arabic, const QString &english) {
        Tx11EditButton *edit = NewDateEdit(this, editName, [this](Tx11EditButton *picked) { PickFor(picked); });
        edit->installEventFilter(this);
        period->addWidget(NewBiControl<Tx11Label>(this, labelName, arabic, english));
        period->addWidget(edit);
        return edit;
    };
    m_from = addDate("lbFrom", "edFrom", QStringLiteral("من :"), QStringLiteral("From"));
    m_to = addDate("lbTo", "edTo", QStringLiteral("إلى"), QStringLiteral("To"));
    m_search = NewBiControl<Tx11BitBtn>(this, "btnSearch", QStringLiteral("بحث"), QStringLiteral("Search"));
    m_search->SetHint_a(QStringLiteral("بحث فى فترة زمنية محددة"));
    m_search->SetHint_e(QStringLiteral("Search in specific period "));
    connect(m_search, &QAbstractButton::clicked, this, &TUserLog::Search);
    period->addWidget(m_search);
    period->addStretch();
    return period;
}

QHBoxLayout *TUserLog::BuildToolbar()
{
    m_ok = NewBiControl<Tx11BitBtn>(this, "btnOk", QStringLiteral("موافق"), QStringLiteral("Ok"));
    m_clear = NewBiControl<Tx11BitBtn>(this, "btnClearLog", QStringLiteral("حذف سجل مستخدم"),
                                       QStringLiteral("Clear Log"));
    m_print = NewBiControl<Tx11BitBtn>(this, "btnPrint", QStringLiteral("طباعة"), QStringLiteral("Print"));
    connect(m_ok, &QAbstractButton::clicked, this, &TUserLog::OkClick);
    connect(m_clear, &QAbstractButton::clicked, this, &TUserLog::ClearLog);
    connect(m_print, &QAbstractButton::clicked, this, &TUserLog::Print);
    auto *toolbar = new QHBoxLayout;
    toolbar->addStretch();
    for (Tx11BitBtn *button : {m_ok, m_clear, m_print})
        toolbar->addWidget(button);
    toolbar->addStretch();
    // No caption bar, but a frame the user can size the window by.
    toolbar->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom);
    return toolbar;
}

Tx11dbGrid *TUserLog::BuildGrid()
{
    m_grid = new Tx11dbGrid(this);
    m_grid->setObjectName(QStringLiteral("G"));
    m_grid->SetReadOnly(true);
    // Adds row selection to the options the grid already has instead of replacing them.
    m_grid->SetOptions(m_grid->Options() | GridOption(dgRowSelect));
    const struct
    {
        const char *field;
        QString arabic, english;
        int width;
    } columns[] = {
        {"Log_date", QStringLiteral("التاريخ"), QStringLiteral("Date"), 90},
        {"Log_time", QStringLiteral("الوقت"), QStringLiteral("Time"), 80},
        {"OP_Remarks", QStringLiteral("ملحوظة"), QStringLiteral("Remark"), 400},
    };
    for (const auto &c : columns) {
        m_grid->AddColumn(QString::fromLatin1(c.field), c.arabic, c.english)->SetWidth(c.width);
    }
    m_grid->SetDataSource(m_source.get());
    return m_grid;
}

void TUserLog::FxBeforeOpen()
{
    ApplyFormStyle(this, false);
    // The dates follow the language the window opens in.
    ShowDates();
}

void TUserLog::SetStartDate(int dateInt)
{
    m_startDate = dateInt;
    ShowDates();
}

void TUserLog::SetEndDate(int dateInt)
{
    m_endDate = dateInt;
    ShowDates();
}

void TUserLog::ShowDates()
{
    m_from->setText(DateIntToShownText(m_startDate));
    m_to->setText(DateIntToShownText(m_endDate));
}

void TUserLog::Search()
{
    OpenClientDataSet(m_data, QString::fromLatin1(ProviderName), UserLogSql(m_userId, m_startDate, m_endDate));
    // After an open that failed there is no date field to set up, so the field is touched only
    // while the data set is active.
    if (m_data->Active())
        ShowDateIntField(m_data->FindField(QStringLiteral("Log_date")));
}

void TUserLog::PickFor(Tx11EditButton *edit)
{
    // Starts the calendar at the date the edit stands for. Any edit other than m_from counts as
    // the end date, and a calendar left without a choice changes nothing.
    int date = edit == m_from ? m_startDate : m_endDate;
    if (!PickDate(date, false))
        return;
    if (edit == m_from)
        SetStartDate(date);
    else
        SetEndDate(date);
}

void TUserLog::ClearLog()
{
    // Clearing takes two rights, Delete on this screen and CanViewUserLog. Both are checked before
    // the user is asked for a range.
    if (!CheckScreenRight(ScreenKey, QStringLiteral("Delete")) || !UserInfo().secUser.CanViewUserLog) {
        ShowRefusal();
        return;
    }
    int start = 0, end = 0;
    // The range to clear is asked for here and is independent of the period on display, so entries
    // may still be listed after the refresh.
    if (!AskDateRange(start, end))
        return;
    // The server call can fail by returning false, with the reason in ErrorMessage, or by
    // throwing. Either way the reason is shown and the grid is not reloaded.
    try {
        if (!UserSecurityClient->CLearUserLog(m_userId, start, end)) {
            ShowError(UserSecurityClient->ErrorMessage());
            return;
        }
    } catch (const std::exception &failure) {
        ShowError(ErrorText(failure));
        return;
    }
    Search();
}

void TUserLog::SetReportValues(TReport &report)
{
    QString name;
    // An empty period has no row to take the name from, so it is looked up by id instead, for user
    // 7 with the condition "User_ID=7". If the lookup leaves the variant unset, the name is empty.
    if (m_data->Active() && !m_data->IsEmpty()) {
        name = m_data->FieldByName(QStringLiteral("User_name"))->AsString();
    } else {
        QVariant found;
        ServerDLookup(QStringLiteral("secUsers"), QStringLiteral("User_name"),
                      QStringLiteral("User_ID=") + QString::number(m_userId), found);
        name = found.toString();
    }
    report.SetVariable(QStringLiteral("UserName"), name);
    report.SetVariable(QStringLiteral("DateFrom"), m_from->text());
    report.SetVariable(QStringLiteral("DateTo"), m_to->text());
    report.SetDataSet(QString::fromLatin1(ReportDataSet), m_data.get());
}

void TUserLog::Print()
{
    TReport report;
    if (!LoadReportFile(report, UserLogReportFile(IsRightToLeft()), -1, 0))
        return;
    // The values must be in place before Prepare runs. Setting them may involve a server lookup,
    // and an exception from it ends the print with its message.
    try {
        SetReportValues(report);
    } catch (const std::exception &failure) {
        ShowError(ErrorText(failure));
        return;
    }
    if (!report.Prepare()) {
        ShowError(report.LastError());
        return;
    }
    // A handler set in m_reportOutput receives the prepared report in place of the preview. The
    // report is local to this method, so the handler must not keep a reference to it.
    if (m_reportOutput)
        m_reportOutput(report);
    else
        report.ShowPreview(this);
}

void TUserLog::OkClick()
{
    m_data->Close();
    accept();
}

bool TUserLog::eventFilter(QObject *watched, QEvent *event)
{
    const bool backspace = event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Backspace;
    // Backspace in a date edit sets that date to 0 as a whole. Returning true keeps the key from
    // the edit, which would otherwise delete one character and leave its text out of step with the
    // stored number.
    if (backspace && (watched == m_from || watched == m_to)) {
        if (watched == m_from)
            SetStartDate(0);
        else
            SetEndDate(0);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TUserLog::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad carries KeypadModifier, so it is accepted beside no modifier at
    // all. Combinations such as Ctrl+Enter go on to QDialog.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        OkClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Shows the refusal itself, so a caller that gets false has no message to add.
bool CanOpenUserLog()
{
    if (CheckScreenRight(ScreenKey, QStringLiteral("Open")) && UserInfo().secUser.CanViewUserLog)
        return true;
    ShowRefusal();
    return false;
}

void ShowUserLog(int userId)
{
    // Must come before the window is created, because the constructor already fetches the log.
    if (!CanOpenUserLog())
        return;
    TUserLog window(userId);
    window.exec();
}
