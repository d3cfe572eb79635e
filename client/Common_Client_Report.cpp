/*
 * Loads a report design from the Reports folder and gives it a printer and the letterhead
 * variables. LoadReportFile drives the rest: ChooseReportFile turns a name and a Kind into a path
 * by trying ReportFileCandidates against the folder, ReportPrinterName picks the printer, and
 * CommonReportVariables builds the values. LoadReportFile reads the shared SetupData and FirmInfo,
 * so both must be filled before a report is loaded. The printer list comes from a replaceable
 * source that lasts for the whole process.
 */
#include "client/Common_Client_Report.h"

#include "client/Common_Client.h"
#include "core/Common_Types_Convert.h"
#include "core/Common_Types_Services.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "report/Report.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QDir>
#include <QFileInfo>
#include <QPrinterInfo>

namespace {

const QString ReportExtension = QStringLiteral(".fr3");

// Built on first use and returned by reference, so that SetReportPrinterNamesSource assigns to the
// same object ReportPrinterNames reads.
TPrinterNamesSource &printerNamesSource()
{
    static TPrinterNamesSource source;
    return source;
}

void addVariable(QList<TReportVariable> &list, const QStringList &names, const QString &value)
{
    for (const QString &name : names)
        list.append({name, value});
}

void addFooters(QList<TReportVariable> &list, const QString &prefix, const QStringList &lines)
{
    // Numbering starts at 1 while the list starts at 0: the prefix CRFooter with five lines gives
    // CRFooter1 to CRFooter5. Blank lines are kept, so their numbers still get a value.
    for (int i = 0; i < lines.size(); ++i)
        list.append({prefix + QString::number(i + 1), lines[i]});
}

} // namespace

bool LoadReportFile(TReport &Report, const QString &Name, int PrinterIndex, int Kind)
{
    const QString folder = AppPaths().ReportsPath;
    // An empty path loads nothing but still empties the report, as a missing file does.
    const QString file = ChooseReportFile(folder, Name, Kind);
    if (!Report.LoadFromFile(file)) {
        // A file that is there but did not load says why (a damaged design: where the reader
        // stopped); a missing one has nothing to add.
        ShowError(ReportLoadErrorText(folder, Name, file.isEmpty() ? QString() : Report.LastError()));
        return false;
    }
    // Done after the load, because the design brings a printer of its own that this choice
    // replaces.
    if (PrinterIndex != -1) {
        const QString printer = ReportPrinterName(ReportPrinterNames(), PrinterIndex);
        if (!printer.isEmpty())
            Report.SetPrinterName(printer);
    }
    const QList<TReportVariable> variables = CommonReportVariables(SetupData, FirmInfo, AppPaths().ExeBaseName,
                                                                   QDateTime::currentDateTime());
    for (const TReportVariable &variable : variables)
        Report.SetVariable(variable.Name, variable.Value);
    return true;
}

QStringList ReportFileCandidates(const QString &Name, int Kind)
{
    const QString arabic = Name + ReportExtension;
    const QString english = QLatin1Char('e') + Name + ReportExtension;
    QStringList candidates;
    if (Kind == 1)
        candidates << arabic;
    else if (Kind == 2)
        candidates << english;
    else
        candidates << LangText(arabic, english);
    // For Invoice with Kind 2 the list is eInvoice.fr3, Invoice.fr3, Invoice. With Kind 1 the
    // first two entries are equal, and removeDuplicates keeps one.
    candidates << arabic << Name;
    candidates.removeDuplicates();
    return candidates;
}

bool IsReportNameAllowed(const QString &Name)
{
    return !Name.contains(QLatin1Char('/')) && !Name.contains(QLatin1Char('\\'))
        && !Name.contains(QStringLiteral(".."));
}

QString FindFileAnyCase(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile())
        return dir.filePath(fileName);
    // Reached when the exact name is absent, which matters on file systems that tell upper from
    // lower case. Sorting by name makes the pick repeatable when several entries differ in case
    // alone.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.compare(fileName, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    }
    return QString();
}

QString ChooseReportFile(const QString &folder, const QString &Name, int Kind)
{
    // Checked before the name is joined to the folder; the caller gets the same empty path as for
    // a missing file.
    if (!IsReportNameAllowed(Name))
        return QString();
    // A candidate found under another letter case still wins over a later candidate spelled
    // exactly.
    for (const QString &candidate : ReportFileCandidates(Name, Kind)) {
        const QString path = FindFileAnyCase(folder, candidate);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QString ReportLoadErrorText(const QString &folder, const QString &Name, const QString &reason)
{
    QString text = LangText(QStringLiteral("لم يمكن تحميل ملف التقرير."), QStringLiteral("Can't load report file."))
        + QLatin1Char('\n') + folder + Name;
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    return text;
}

QString ReportPhoneLine(const TFirmInfo &firm)
{
    QString line;
    if (!IsBlank(firm.Phone))
        line = LangText(QStringLiteral("هاتف:"), QStringLiteral("Phone:")) + QLatin1Char(' ') + firm.Phone;
    if (!IsBlank(firm.Fax)) {
        // The blanks separate the two parts, so they are added only after a phone; a firm with
        // just a fax starts directly with the label.
        if (!line.isEmpty())
            line += QStringLiteral("  ");
        line += LangText(QStringLiteral("فاكس:"), QStringLiteral("Fax:")) + QLatin1Char(' ') + firm.Fax;
    }
    return line;
}

QString ReportPrintDate(const QDateTime &now)
{
    const QTime time = now.time();
    // 14:05 becomes 14 * 60 + 5 = 845 minutes, which MinutesToHHMM turns back into hours and
    // minutes; seconds are dropped.
    return DateIntToShownText(DateToDateInt(now)) + QLatin1Char(' ') + MinutesToHHMM(time.hour() * 60 + time.minute());
}

QList<TReportVariable> CommonReportVariables(const TAppSetupDataRec &setup, const TFirmInfo &firmInfo,
                                             const QString &appName, const QDateTime &now)
{
    QList<TReportVariable> list;
    const TFirmInfo &firm = setup.FirmInfo;
    addVariable(list, {QStringLiteral("FirmName"), QStringLiteral("FirmName_"), QStringLiteral("_FirmName")},
                firm.FirmName);
    addVariable(list, {QStringLiteral("Address"), QStringLiteral("_Address"), QStringLiteral("Address_")},
                firm.Address);
    addVariable(list, {QStringLiteral("Phone"), QStringLiteral("_Phone"), QStringLiteral("Phone_")},
                ReportPhoneLine(firm));
    addVariable(list, {QStringLiteral("AppName"), QStringLiteral("_AppName"), QStringLiteral("AppName_")}, appName);
    // setup.FirmInfo has the same type, so taking the footers from firm would compile too, but the
    // voucher-footer screens fill firmInfo.
    const TCreditFooter &cr = firmInfo.CRFooter;
    addFooters(list, QStringLiteral("CRFooter"), {cr.Footer1, cr.Footer2, cr.Footer3, cr.Footer4, cr.Footer5});
    const TDebitsFooter &deb = firmInfo.DebFoorer;
    addFooters(list, QStringLiteral("DebFooter"), {deb.Footer1, deb.Footer2, deb.Footer3, deb.Footer4, deb.Footer5});
    list.append({QStringLiteral("Build_No"), setup.Build_No});
    list.append({QStringLiteral("street_Name"), setup.street_Name});
    list.append({QStringLiteral("District"), setup.District});
    list.append({QStringLiteral("City"), setup.City});
    list.append({QStringLiteral("Country"), setup.Country});
    list.append({QStringLiteral("Postal_code"), setup.Postal_code});
    list.append({QStringLiteral("Aditional_No"), setup.Aditional_No});
    // The same number goes out as VatNo here and as VatNumber below, so a design may use either
    // name.
    list.append({QStringLiteral("VatNo"), setup.VatNumber});
    list.append({QStringLiteral("idNo"), setup.idNo});
    list.append({QStringLiteral("FirmPhone"), firm.Phone});
    list.append({QStringLiteral("VatNumber"), setup.VatNumber});
    list.append({QStringLiteral("PrintDate"), ReportPrintDate(now)});
    return list;
}

QString ReportPrinterName(const QStringList &printers, int PrinterIndex)
{
    if (PrinterIndex == -1 || printers.isEmpty())
        return QString();
    // With three printers, index 1 gives the second, while 3 or -2 falls back to the first.
    return PrinterIndex >= 0 && PrinterIndex < printers.size() ? printers[PrinterIndex] : printers[0];
}

void SetReportPrinterNamesSource(TPrinterNamesSource source)
{
    printerNamesSource() = std::move(source);
}

QStringList ReportPrinterNames()
{
    const TPrinterNamesSource &source = printerNamesSource();
    return source ? source() : QPrinterInfo::availablePrinterNames();
}
