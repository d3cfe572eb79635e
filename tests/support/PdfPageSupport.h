#pragma once

// Reading printed PDF files back with poppler's programs, which share no code with the report
// engine: pdftotext for the text, pdftoppm for a page as an image. Header-only.

#include <QImage>
#include <QProcess>
#include <QString>

namespace vhtest {

// The text of a PDF file as pdftotext (the program at that path) reads it, in compatibility
// normal form, so that Arabic letters in their joined shapes and ligatures such as "fi" compare
// equal to plain text; empty when it fails.
inline QString PdfText(const QString &pdftotext, const QString &pdf)
{
    QProcess process;
    process.start(pdftotext, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    process.waitForFinished();
    return QString::fromUtf8(process.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
}

// The first page of a PDF file rendered by pdftoppm (the program at that path) at dpi; a null
// image when it fails.
inline QImage PdfFirstPage(const QString &pdftoppm, const QString &pdf, int dpi)
{
    const QString stem = pdf + QStringLiteral(".page");
    QProcess process;
    process.start(pdftoppm,
                  {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"),
                   QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, stem});
    process.waitForFinished();
    return QImage(stem + QStringLiteral(".png"));
}

} // namespace vhtest
