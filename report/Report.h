#pragma once

// A report: a layout loaded from a file, the variables and named data sets it prints, the pages
// Prepare lays out, and their preview, printing and export. Single-threaded; the window side
// (preview, printing) needs a QApplication, the rest a QGuiApplication (fonts).
//
// Placeholders in texts (docs/reports.md): [Name] a variable, [DataSet."Field"] a field of a
// bound data set, [SUM(DataSet."Field")] and [COUNT] over the main data set's rows printed in
// the group, page or report, [Page] and [TotalPages]; each may end in "|format". A variable's
// value is printed as it is, never read as an expression. A placeholder whose variable, data set
// or field is unknown prints as it is written, brackets included, so that a fault shows on the
// page instead of vanishing.

#include "report/ReportLayout.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QPainter;
class QPagedPaintDevice;
class QWidget;
class TDataSet;
struct TPreparedPage;

// A data set bound to a report under a user name.
struct TReportDataSet
{
    TDataSet *DataSet = nullptr;
    // The master band prints only the data set's current row.
    bool CurrentRowOnly = false;
    // The user name as it was bound.
    QString Name;
};

class TReport
{
public:
    TReport();
    ~TReport();
    TReport(const TReport &) = delete;
    TReport &operator=(const TReport &) = delete;

    // ---- Layout -----------------------------------------------------------------------------------
    // Clears the layout, variables, data set bindings and prepared pages first, then reads the
    // file. Never throws: false when the file is missing, unreadable or damaged, and LastError()
    // says why in the user's language. The layout's declared variables and main data set are
    // taken over.
    bool LoadFromFile(const QString &path);
    // The text of the last failure of LoadFromFile, Prepare, an export or Print; empty after a
    // success.
    QString LastError() const;
    // An empty layout, no variables, no bindings, no pages; the printer stays.
    void Clear();
    const TReportLayout &Layout() const { return m_layout; }
    // Puts an edited layout in place of the loaded one (the designer's work): the file name,
    // variables, bindings and main data set stay; the pages are laid out again before the next
    // output.
    void SetLayout(const TReportLayout &layout);
    // The file LoadFromFile read; pictures with relative paths are found beside it.
    QString FileName() const { return m_fileName; }

    // ---- Variables (names without regard to letter case) -----------------------------------------
    // Sets the variable, or adds it when missing. The value is typed data (a text, a number,
    // Money, a date) and is printed as it is.
    void SetVariable(const QString &name, const QVariant &value);
    // An invalid QVariant when there is none.
    QVariant Variable(const QString &name) const;
    bool HasVariable(const QString &name) const;
    // The names as first set.
    QStringList VariableNames() const;

    // ---- Data sets ---------------------------------------------------------------------------------
    // Binds a data set under a user name ("Leases", "frxDBDataset1"); names compare without regard
    // to letter case. Not owned: it must outlive Prepare and the printing. nullptr unbinds. With
    // currentRowOnly the main data set's band prints only the data set's current row. The report
    // reads rows through WithRow and never moves the cursor.
    void SetDataSet(const QString &name, TDataSet *dataSet, bool currentRowOnly = false);
    TDataSet *DataSet(const QString &name) const;
    // The user names of the bound data sets, as bound, in alphabetical order.
    QStringList DataSetNames() const;
    // The user name of the data set the master band iterates; the layout gives the first one.
    // Empty (cleared by a screen) or a name nothing is bound to: the master band prints once.
    void SetMainDataSet(const QString &name);
    QString MainDataSet() const;

    // ---- Printer -----------------------------------------------------------------------------------
    // The printer Print uses, by its name in QPrinterInfo; empty: the default printer.
    void SetPrinterName(const QString &name);
    QString PrinterName() const;

    // ---- Pages ------------------------------------------------------------------------------------
    // Runs for every item each time it is printed, with a copy the hook may change (for example
    // a QR item's Text). An exception it raises ends Prepare with false and its text.
    std::function<void(TReportItem &item)> OnBeforePrint;

    // Lays out the pages: bands per row, groups, page breaks with the page header and footer,
    // aggregates and page numbers. False (LastError says why) when no layout is loaded or the
    // hook raised; the pages are then empty.
    bool Prepare();
    // The prepared pages; 0 before Prepare.
    int PageCount() const;

    // Draws prepared page `index` (0-based) on a painter whose device has the page's size, at
    // the device's resolution. Every output goes through it.
    void DrawPage(QPainter &painter, int index) const;
    // The page as an image of the page's size at dpi dots per inch, white behind.
    QImage PageImage(int index, int dpi = 96) const;

    // Each prepares the pages first when Prepare has not run since the last change of layout.
    // A PDF file of every page.
    bool ExportToPdf(const QString &path);
    // One PNG per page: "dir/name.png" gives "dir/name-1.png", "dir/name-2.png", ...
    bool ExportToPng(const QString &path, int dpi = 96);
    // Modal preview of the pages, with the print button of the preview dialog.
    bool ShowPreview(QWidget *parent = nullptr);
    // Prints every page on PrinterName(); false when there is no such printer.
    bool Print();

private:
    bool EnsurePrepared();
    // Draws every page on the device; false when it cannot be painted on.
    bool PrintPages(QPagedPaintDevice &device);
    bool Fail(const QString &error);

    TReportLayout m_layout;
    QString m_fileName;
    QString m_lastError;
    QString m_printerName;
    QString m_mainDataSet;
    // Case-folded name -> (name as first set, value).
    QHash<QString, QPair<QString, QVariant>> m_variables;
    QStringList m_variableOrder;
    // Case-folded user name -> the data set bound under it.
    QHash<QString, TReportDataSet> m_dataSets;
    std::vector<TPreparedPage> m_pages;
    bool m_prepared = false;
};
