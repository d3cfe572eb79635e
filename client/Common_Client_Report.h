#pragma once

// The one routine through which the client's screens load a report file (LoadReportFile), and
// its pieces: the choice of the file by language, the error text, the printer and the variables
// every design may use for its letterhead (firm, address, phone line, national address, tax
// numbers, voucher footers, program name and print time).
//
// Report files lie in the Reports folder of the program folder, one per report, with the
// extension ".fr3"; the English design carries an "e" in front of the Arabic design's name. The
// folder is searched without regard to letter case, so "EInvoice.fr3" serves for "eInvoice".

#include "core/Common_Types_Setup.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TReport;

// Loads the report file of that name from the Reports folder into the report: the first of
// ReportFileCandidates present there. PrinterIndex -1 keeps the printer of the design; another
// value selects that entry of the printer list (entry 0 when there is no such entry). Then every
// variable of CommonReportVariables is set or added, from the process-wide SetupData and
// FirmInfo. When no candidate is present, the name is not allowed or the file cannot be read,
// the report is left empty, the error box shows ReportLoadErrorText (with the report's reason for a
// file that is there), and the result is false.
bool LoadReportFile(TReport &Report, const QString &Name, int PrinterIndex, int Kind);

// The file names the loader tries, in order: the design the Kind asks for (1 the Arabic design,
// 2 the English one, any other value the design of the interface language), then the Arabic
// design, then the name exactly as passed (for names that carry their extension).
QStringList ReportFileCandidates(const QString &Name, int Kind);

// False for a name that could reach outside the Reports folder: one that holds "/", "\" or "..".
bool IsReportNameAllowed(const QString &Name);

// The path of the file of that name in the folder: the exact name when it exists, else the first
// (in name order) whose name differs only in letter case; empty when there is none.
QString FindFileAnyCase(const QString &folder, const QString &fileName);

// The path of the first candidate present in the folder; empty when none is or the name is not
// allowed.
QString ChooseReportFile(const QString &folder, const QString &Name, int Kind);

// The message of a failed load: "Can't load report file." (or its Arabic twin), a line break, the
// folder and the name exactly as passed, and, when there is one, a line break and the reason the
// report gave (a damaged design: the line and column where reading stopped).
QString ReportLoadErrorText(const QString &folder, const QString &Name, const QString &reason = QString());

// "Phone: <phone>", "Fax: <fax>" or both with two blanks between ("هاتف:" and "فاكس:" in Arabic
// mode); a blank phone or fax is left out, so a firm with neither gives the empty text.
QString ReportPhoneLine(const TFirmInfo &firm);

// yyyy-mm-dd hh:mm on the 24-hour clock.
QString ReportPrintDate(const QDateTime &now);

struct TReportVariable
{
    QString Name;
    QVariant Value;
};

// The variables a loaded report receives, in the order they are set, as plain values: firm name,
// address and phone line each under three names, the program name, the collection and outlay
// voucher footers of firmInfo, the national address, the VAT and identity numbers, the firm's
// phone alone and the print time. Names, addresses and the phone line come from setup.
QList<TReportVariable> CommonReportVariables(const TAppSetupDataRec &setup, const TFirmInfo &firmInfo,
                                             const QString &appName, const QDateTime &now);

// The printer of that index in the list; entry 0 when the index is not in it; the empty text
// (keep the design's printer) for index -1 or an empty list.
QString ReportPrinterName(const QStringList &printers, int PrinterIndex);

// Where LoadReportFile takes the printer list from: the platform's printers unless a source is
// set (an empty source restores them).
using TPrinterNamesSource = std::function<QStringList()>;
void SetReportPrinterNamesSource(TPrinterNamesSource source);
QStringList ReportPrinterNames();
