#pragma once

// The printing of a master list window: the list's report in the user's language, over the
// rows the window shows, to the preview (or the designer), or to a PDF file for tests and the
// benchmark.

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QWidget;
class TDataSet;
class TReport;

// The data set names a list's report reads: every row, and the current row alone.
inline const QString MasterRowsDataSet = QStringLiteral("frxDBDataset1");
inline const QString MasterRowDataSet = QStringLiteral("FrDB");

// Prints the rows with the report of the name: the data set's controls disabled, the report
// loaded in the user's language (LoadReportFile, printer -1), the rows bound as
// MasterRowsDataSet and the current row as MasterRowDataSet, prepared, then handed to the output
// (the preview, or the designer when design is set, unless SetMasterReportOutput set another).
// A report that does not load is shown by LoadReportFile, one that does not prepare with the
// report's error; the controls are enabled again in every case. True when the report reached
// its output.
bool PrintMasterList(TDataSet &rows, const QString &reportName, bool design = false, QWidget *parent = nullptr);

// The same, with the report's variables set (or added), each to its text, before it prepares.
using TReportVariables = QList<QPair<QString, QString>>;
bool PrintMasterList(TDataSet &rows, const QString &reportName, const TReportVariables &variables,
                     QWidget *parent = nullptr);

// Where PrintMasterList hands the prepared report instead of the preview and the designer;
// an empty function puts the preview back.
using TMasterReportOutput = std::function<void(TReport &report)>;
void SetMasterReportOutput(TMasterReportOutput output);

// Prints the rows with the report of the name to a PDF file, with no window; false (after the
// error is shown) when the report does not load or prepare, or the file cannot be written.
bool PrintMasterListToPdf(TDataSet &rows, const QString &reportName, const QString &pdfPath);
