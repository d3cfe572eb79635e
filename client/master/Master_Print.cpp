/*
 * Loads a named report, binds it to a data set and prepares it, then passes it to a replaceable
 * output function, the designer, the preview or a PDF file. Both PrintMasterList overloads run
 * through PrintListReport; the PDF path shares the preparation but takes no notice of the
 * replaceable output. That output is one static object, so what SetMasterReportOutput stores holds
 * for later prints until it is called again.
 */
#include "client/master/Master_Print.h"

#include "client/Common_Client_Report.h"
#include "data/DataSet.h"
#include "report/Report.h"
#include "report/designer/ReportDesigner.h"
#include "widgets/Pellix11_Form_Msg.h"

namespace {

// Returned by reference, so the setter and PrintListReport work on the same object. It starts as
// an empty function, which tests false.
TMasterReportOutput &reportOutput()
{
    static TMasterReportOutput output;
    return output;
}

// Loads and prepares the report over the rows; false after the failure is shown.
bool PrepareListReport(TReport &report, TDataSet &rows, const QString &reportName,
                       const TReportVariables &variables = {})
{
    if (!LoadReportFile(report, reportName, -1, -1))
        return false;
    for (const auto &[name, text] : variables)
        report.SetVariable(name, text);
    report.SetDataSet(MasterRowsDataSet, &rows);
    report.SetDataSet(MasterRowDataSet, &rows, true);
    if (report.Prepare())
        return true;
    ShowError(report.LastError());
    return false;
}

// Enables the data set's controls again when it goes, however the printing ends.
class TControlsDisabled
{
public:
    explicit TControlsDisabled(TDataSet &rows) : m_rows(rows) { m_rows.DisableControls(); }
    ~TControlsDisabled() { m_rows.EnableControls(); }
    // A copy would call EnableControls a second time for a single DisableControls.
    TControlsDisabled(const TControlsDisabled &) = delete;
    TControlsDisabled &operator=(const TControlsDisabled &) = delete;

private:
    TDataSet &m_rows;
};

bool PrintListReport(TDataSet &rows, const QString &reportName, const TReportVariables &variables, bool design,
                     QWidget *parent)
{
    TReport report;
    // Declared after the report, so it is destroyed first and the controls come back before the
    // report goes. While the designer's exec runs, they stay disabled.
    TControlsDisabled disabled(rows);
    if (!PrepareListReport(report, rows, reportName, variables))
        return false;
    if (reportOutput()) {
        reportOutput()(report);
    } else if (design) {
        TReportDesigner designer(report, parent);
        designer.exec();
    } else {
        report.ShowPreview(parent);
    }
    return true;
}

} // namespace

void SetMasterReportOutput(TMasterReportOutput output)
{
    reportOutput() = std::move(output);
}

bool PrintMasterList(TDataSet &rows, const QString &reportName, bool design, QWidget *parent)
{
    return PrintListReport(rows, reportName, {}, design, parent);
}

bool PrintMasterList(TDataSet &rows, const QString &reportName, const TReportVariables &variables, QWidget *parent)
{
    return PrintListReport(rows, reportName, variables, false, parent);
}

bool PrintMasterListToPdf(TDataSet &rows, const QString &reportName, const QString &pdfPath)
{
    TReport report;
    TControlsDisabled disabled(rows);
    if (!PrepareListReport(report, rows, reportName))
        return false;
    if (report.ExportToPdf(pdfPath))
        return true;
    ShowError(report.LastError());
    return false;
}
