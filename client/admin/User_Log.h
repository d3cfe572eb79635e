#pragma once

// The user log viewer: the secLog rows of one account in a period (both bounds today when it
// opens), searched again with other bounds, printed, and cleared for a range the date-range
// dialog asks for. Screen key "User_Log". Viewing and clearing need the logged-in user's
// CanViewUserLog besides the screen's "Open" and "Delete" rights; the server checks the flag
// again and its refusal is shown as it sends it.
//
// Backspace in the From or To edit empties it, so that bound is left out of the next search.
// A cleared range is searched again at once, so the list never shows rows that are gone.

#include <QDialog>

#include <functional>
#include <memory>

class QHBoxLayout;
class TClientDataSet;
class TDataSource;
class TReport;
class Tx11BitBtn;
class Tx11EditButton;
class Tx11Form;
class Tx11dbGrid;
class Tx11dbText;

class TUserLog : public QDialog
{
    Q_OBJECT

public:
    // The provider the list opens under, the data set name the report reads the rows by.
    static constexpr const char *ProviderName = "User_Log";
    static constexpr const char *ReportDataSet = "frxDBDataset1";

    explicit TUserLog(int userId, QWidget *parent = nullptr);
    ~TUserLog() override;

    int UserId() const { return m_userId; }
    int StartDate() const { return m_startDate; }
    int EndDate() const { return m_endDate; }
    // Sets a bound (0: none) and shows it in its edit.
    void SetStartDate(int dateInt);
    void SetEndDate(int dateInt);

    // Opens the user's rows within the bounds that are set.
    void Search();
    // Needs the "Delete" right on "User_Log" and CanViewUserLog; asks the range and has the
    // server clear it, then searches again. A refusal or failure of the server is shown.
    void ClearLog();
    // Loads the report file of the language, fills it with the listed rows, the user's name and
    // the period, and hands it to the report output. A missing file or a report error is shown.
    void Print();

    // What Print does with the prepared report; the preview unless set.
    void SetReportOutput(std::function<void(TReport &)> output) { m_reportOutput = std::move(output); }

    TClientDataSet *DataSet() const { return m_data.get(); }
    Tx11EditButton *FromEdit() const { return m_from; }
    Tx11EditButton *ToEdit() const { return m_to; }
    Tx11BitBtn *SearchButton() const { return m_search; }
    Tx11dbGrid *Grid() const { return m_grid; }
    Tx11dbText *UserNameText() const { return m_userName; }
    Tx11BitBtn *OkButton() const { return m_ok; }
    Tx11BitBtn *ClearButton() const { return m_clear; }
    Tx11BitBtn *PrintButton() const { return m_print; }
    Tx11Form *Fx() const { return m_fx; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QHBoxLayout *BuildUserLine();
    QHBoxLayout *BuildPeriod();
    Tx11dbGrid *BuildGrid();
    QHBoxLayout *BuildToolbar();
    void FxBeforeOpen();
    void PickFor(Tx11EditButton *edit);
    void ShowDates();
    void SetReportValues(TReport &report);
    void OkClick();

    int m_userId = 0;
    int m_startDate = 0;
    int m_endDate = 0;
    std::unique_ptr<TClientDataSet> m_data;
    std::unique_ptr<TDataSource> m_source;
    std::function<void(TReport &)> m_reportOutput;
    Tx11dbText *m_userName = nullptr;
    Tx11EditButton *m_from = nullptr;
    Tx11EditButton *m_to = nullptr;
    Tx11BitBtn *m_search = nullptr;
    Tx11dbGrid *m_grid = nullptr;
    Tx11BitBtn *m_ok = nullptr;
    Tx11BitBtn *m_clear = nullptr;
    Tx11BitBtn *m_print = nullptr;
    Tx11Form *m_fx = nullptr;
};

// True when the logged-in user may see the log: the "Open" right on "User_Log" and
// CanViewUserLog. Otherwise shows "You do not have permission to do this task".
bool CanOpenUserLog();

// When CanOpenUserLog, shows the log of the account modally.
void ShowUserLog(int userId);
