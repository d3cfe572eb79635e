#include "report/Report.h"

#include "core/Amount_Text.h"
#include "core/Common_Types_Services.h"
#include "core/Money.h"
#include "core/Pellix11_DateInt.h"
#include "data/DataSet.h"
#include "data/DisplayFormat.h"
#include "report/QrCode.h"
#include "report/ReportPainter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace {

QString Key(const QString &name)
{
    return name.toCaseFolded();
}

// Stands in for [TotalPages] until the last page is known.
const QChar kTotalPagesMark(0xE000);

// ---- Placeholders ----------------------------------------------------------------------------------

struct Placeholder
{
    enum Kind { pkVariable, pkField, pkSum, pkCount, pkPage, pkTotalPages } Kind = pkVariable;
    QString Name; // a variable's name
    QString NameKey; // the variable's name as the report's variables are keyed
    QString DataSet; // Field and Sum
    QString DataSetKey; // the data set's name as the report's data sets are keyed
    QString Field;
    QString FieldKey; // a SUM's field as the totals are keyed
    QString Format;
};

// DataSet."Field"
bool ParseFieldRef(const QString &text, Placeholder &placeholder)
{
    static const QRegularExpression pattern(QStringLiteral(R"re(^\s*([^".]+?)\s*\.\s*"([^"]+)"\s*$)re"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return false;
    placeholder.DataSet = match.captured(1);
    placeholder.Field = match.captured(2);
    return true;
}

// The inside of [ ... ]: a body and an optional "|format".
Placeholder ParsePlaceholder(const QString &inside)
{
    Placeholder placeholder;
    QString body = inside;
    const qsizetype bar = inside.indexOf(QLatin1Char('|'));
    if (bar >= 0) {
        body = inside.left(bar);
        placeholder.Format = inside.mid(bar + 1);
    }
    body = body.trimmed();
    if (body.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
        placeholder.Kind = Placeholder::pkPage;
    else if (body.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0)
        placeholder.Kind = Placeholder::pkTotalPages;
    else if (body.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0)
        placeholder.Kind = Placeholder::pkCount;
    else if (body.startsWith(QLatin1String("SUM("), Qt::CaseInsensitive) && body.endsWith(QLatin1Char(')'))
             && ParseFieldRef(body.mid(4, body.size() - 5), placeholder))
        placeholder.Kind = Placeholder::pkSum;
    else if (ParseFieldRef(body, placeholder))
        placeholder.Kind = Placeholder::pkField;
    else
        placeholder.Name = body;
    placeholder.NameKey = Key(placeholder.Name);
    placeholder.DataSetKey = Key(placeholder.DataSet);
    placeholder.FieldKey = Key(placeholder.Field);
    return placeholder;
}

// A value's text in the format. The format "date" prints a date in the program's one form
// (DateIntToShownText; an integer value is a date integer yyyymmdd); a "date:" format, or any
// format for a date value, formats a date with that pattern; another format formats a number;
// without a format numbers and money print plainly and dates in the program's one form.
QString ValueText(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    const bool shownDate = format == QLatin1String("date");
    const bool dateFormat = format.startsWith(QLatin1String("date:"));
    const QString pattern = dateFormat ? format.mid(5) : format;
    const int type = value.metaType().id();
    if (type == QMetaType::QDate || type == QMetaType::QDateTime) {
        const QDate date = type == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        if (pattern.isEmpty() || shownDate)
            return date.isValid() ? DateIntToShownText(EncodeDateInt(date.year(), date.month(), date.day()))
                                  : QString();
        return FormatDateTimeText(pattern,
                                  type == QMetaType::QDate ? QDateTime(date, QTime(0, 0)) : value.toDateTime());
    }
    const bool money = value.metaType() == QMetaType::fromType<Money>();
    const bool number = money || type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Double
        || type == QMetaType::UInt || type == QMetaType::ULongLong;
    if (shownDate && number && !money)
        return DateIntToShownText(int(value.toLongLong()));
    if (dateFormat && number && !money) {
        // Hijri date integers have no QDate of their own; only their parts are printed.
        const qint64 d = value.toLongLong();
        return d == 0 ? QString()
                      : FormatDateTimeText(
                          pattern, QDateTime(QDate(int(d / 10000), int(d / 100 % 100), int(d % 100)), QTime(0, 0)));
    }
    if (number && !pattern.isEmpty())
        return FormatNumberText(pattern, value);
    // An amount without a pattern of its own prints in the one amount form of the screens.
    if (money)
        return AmountText(value.value<Money>());
    if (type == QMetaType::Double)
        return QString::number(value.toDouble(), 'g', 15);
    return value.toString();
}

// ---- Aggregates ------------------------------------------------------------------------------------

// A running SUM: in Money when the values are money (exact), else in double.
struct Total
{
    Money MoneySum;
    double NumberSum = 0;
    bool IsMoney = false;

    void Add(const QVariant &value)
    {
        if (!value.isValid() || value.isNull())
            return;
        if (value.metaType() == QMetaType::fromType<Money>()) {
            IsMoney = true;
            MoneySum += value.value<Money>();
        } else {
            NumberSum += value.toDouble();
        }
    }
    QVariant Value() const
    {
        if (IsMoney)
            return QVariant::fromValue(MoneySum + Money::fromDouble(NumberSum));
        return NumberSum;
    }
};

// The rows of the main data set printed in a group, on a page or in the whole report.
struct Scope
{
    int Count = 0;
    QHash<QString, Total> Sums; // Key(field name) of the main data set

    void Reset() { *this = Scope(); }
};

// ---- Laying out ------------------------------------------------------------------------------------

class PageBuilder
{
public:
    PageBuilder(const TReportLayout &layout, const QHash<QString, QPair<QString, QVariant>> &variables,
                const QHash<QString, TReportDataSet> &dataSets, const QString &mainName,
                const std::function<void(TReportItem &)> &beforePrint, const QString &pictureFolder)
        : m_layout(layout),
          m_variables(variables),
          m_dataSets(dataSets),
          m_beforePrint(beforePrint),
          m_pictureFolder(pictureFolder)
    {
        const TPageGeometry geometry = PageGeometryOf(layout);
        m_contentHeight = geometry.PageSize.height() - geometry.Margins.top() - geometry.Margins.bottom();
        const TReportDataSet main = dataSets.value(Key(mainName));
        m_main = main.DataSet;
        m_mainName = mainName;
        m_mainCurrentOnly = main.CurrentRowOnly;
        m_footer = layout.Band(TReportBandKind::PageFooter);
    }

    std::vector<TPreparedPage> Build()
    {
        StartPage(true);
        const TReportBand *groupHeader = m_layout.Band(TReportBandKind::GroupHeader);
        const TReportBand *groupFooter = m_layout.Band(TReportBandKind::GroupFooter);
        const TField *groupField = groupHeader ? FindField(m_main, groupHeader->GroupField) : nullptr;
        bool inGroup = false;
        QString groupValue;
        int previous = -1;
        for (const int row : Rows()) {
            AtRow(row, [&] {
                const QString value = groupField ? groupField->AsString() : QString();
                // The footer closes the group with its last row's values.
                if (inGroup && value != groupValue)
                    AtRow(previous, [&] { PrintGroupFooter(groupFooter); });
                if (!inGroup || value != groupValue) {
                    PrintBand(groupHeader, m_group);
                    inGroup = true;
                    groupValue = value;
                }
                PrintBand(m_layout.Band(TReportBandKind::MasterData), m_group);
                CountRow();
            });
            previous = row;
        }
        AtRow(previous, [&] {
            if (inGroup)
                PrintGroupFooter(groupFooter);
            PrintBand(m_layout.Band(TReportBandKind::ReportSummary), m_report);
            EndPage();
        });
        NumberPages();
        return std::move(m_pages);
    }

private:
    // The rows of the main data set the master band prints; one pass with no row (-1) when
    // there is no main data set, so that the band prints once.
    QList<int> Rows() const
    {
        if (!m_main || !m_main->Active())
            return {-1};
        if (m_mainCurrentOnly)
            return m_main->CurrentRow() >= 0 ? QList<int>{m_main->CurrentRow()} : QList<int>{};
        QList<int> rows(m_main->RowCount());
        std::iota(rows.begin(), rows.end(), 0);
        return rows;
    }

    // Runs read with the main data set's fields reading row (-1: as they are).
    void AtRow(int row, const std::function<void()> &read)
    {
        if (row < 0 || !m_main)
            read();
        else
            m_main->WithRow(row, read);
    }

    void PrintGroupFooter(const TReportBand *footer)
    {
        PrintBand(footer, m_group);
        m_group.Reset();
    }

    void StartPage(bool first)
    {
        m_pages.emplace_back();
        m_y = 0;
        if (first)
            PrintBand(m_layout.Band(TReportBandKind::ReportTitle), m_report);
        PrintBand(m_layout.Band(TReportBandKind::PageHeader), m_report, false);
        m_pageTop = m_y;
    }

    void EndPage()
    {
        if (m_footer) {
            m_y = m_contentHeight - m_footer->Height;
            PlaceBand(*m_footer, m_page);
        }
        m_page.Reset();
    }

    // A band that does not fit above the page footer goes to a new page, unless the page holds
    // nothing but its header yet (a band taller than the page prints cut off rather than forever).
    void PrintBand(const TReportBand *band, const Scope &scope, bool mayBreak = true)
    {
        if (!band)
            return;
        const double bottom = m_contentHeight - (m_footer ? m_footer->Height : 0);
        if (mayBreak && m_y + band->Height > bottom + 1e-9 && m_y > m_pageTop) {
            EndPage();
            StartPage(false);
        }
        PlaceBand(*band, scope);
    }

    void PlaceBand(const TReportBand &band, const Scope &scope)
    {
        QList<TPlacedItem> &items = m_pages.back().Items;
        for (const TReportItem &design : band.Items) {
            TPlacedItem &placed = items.emplace_back();
            placed.Item = design;
            placed.Item.Text = design.Kind == TReportItemKind::QrCode && !design.DataField.isEmpty()
                ? BoundText(design)
                : Resolve(Compiled(design), scope);
            if (m_beforePrint)
                m_beforePrint(placed.Item);
            placed.Item.Top += m_y;
            if (placed.Item.Kind == TReportItemKind::QrCode) {
                placed.Image = QrCodeImage(placed.Item.Text, placed.Item.PixelSize, placed.Item.Margin);
                const QSizeF size = QrItemSize(placed.Image);
                placed.Item.Width = size.width();
                placed.Item.Height = size.height();
            } else if (placed.Item.Kind == TReportItemKind::Picture) {
                placed.Image = Picture(placed.Item.Text);
            }
        }
        m_y += band.Height;
    }

    // A picture file read once per Prepare however many times it prints: a logo in the page
    // header is not read again for every page and every output, and is one image in a PDF.
    // Relative paths are beside the layout file; a missing file or one that is no picture gives
    // the null image, which draws nothing.
    QImage Picture(const QString &file)
    {
        if (file.isEmpty())
            return {};
        const QString path = QDir(m_pictureFolder).absoluteFilePath(file);
        auto it = m_pictures.constFind(path);
        if (it == m_pictures.constEnd())
            it = m_pictures.insert(path, QImageReader(path).read());
        return *it;
    }

    void CountRow()
    {
        for (Scope *scope : {&m_group, &m_page, &m_report})
            ++scope->Count;
        // Each value as its field shows it (rounded to its display format's decimals), so that a
        // sum adds up to the rows as they print.
        for (const auto &[key, field] : m_sumFields) {
            const QVariant value = field ? FormatShownNumber(field->DisplayFormat(), field->Value()) : QVariant();
            for (Scope *scope : {&m_group, &m_page, &m_report})
                scope->Sums[key].Add(value);
        }
    }

    void NumberPages()
    {
        const QString total = QString::number(m_pages.size());
        for (TPreparedPage &page : m_pages)
            for (TPlacedItem &placed : page.Items)
                placed.Item.Text.replace(kTotalPagesMark, total);
    }

    // ---- Values ------------------------------------------------------------------------------------

    static TField *FindField(const TDataSet *dataSet, const QString &field)
    {
        return dataSet && dataSet->Active() ? dataSet->FindField(field) : nullptr;
    }
    static QString FieldText(const TDataSet *dataSet, const QString &field)
    {
        const TField *found = FindField(dataSet, field);
        return found ? found->AsString() : QString();
    }

    // A QR item bound to a field prints the field's text; an unbound data set or unknown field
    // gives the empty text, which draws no code.
    QString BoundText(const TReportItem &item) const
    {
        return FieldText(m_dataSets.value(Key(item.DataSet)).DataSet, item.DataField);
    }

    bool IsMain(const QString &dataSet) const { return m_main && Key(dataSet) == Key(m_mainName); }

    // One placeholder of an item's text with the literal text before it, read once per Prepare
    // with what it names: a field placeholder's field, a SUM's field of the main data set.
    struct TextPart
    {
        QString Literal;
        Placeholder Parsed;
        QString Written; // brackets included: printed as it is when it names nothing known
        QString Format; // its own format, else the item's
        const TField *Field = nullptr;
    };
    struct CompiledText
    {
        std::vector<TextPart> Parts;
        QString Tail; // the text after the last placeholder
        qsizetype LiteralSize = 0;
    };

    CompiledText Compile(const QString &text, const QString &itemFormat) const
    {
        CompiledText compiled;
        qsizetype from = 0;
        while (from < text.size()) {
            const qsizetype open = text.indexOf(QLatin1Char('['), from);
            const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
            if (close < 0) {
                compiled.Tail = text.mid(from);
                break;
            }
            TextPart part;
            part.Literal = text.mid(from, open - from);
            part.Parsed = ParsePlaceholder(text.mid(open + 1, close - open - 1));
            part.Written = text.mid(open, close - open + 1);
            part.Format = part.Parsed.Format.isEmpty() ? itemFormat : part.Parsed.Format;
            if (part.Parsed.Kind == Placeholder::pkField)
                part.Field = FindField(m_dataSets.value(part.Parsed.DataSetKey).DataSet, part.Parsed.Field);
            else if (part.Parsed.Kind == Placeholder::pkSum && IsMain(part.Parsed.DataSet))
                part.Field = FindField(m_main, part.Parsed.Field);
            compiled.LiteralSize += part.Literal.size();
            compiled.Parts.push_back(std::move(part));
            from = close + 1;
        }
        compiled.LiteralSize += compiled.Tail.size();
        return compiled;
    }

    // An item's text read once per Prepare however many rows print it.
    const CompiledText &Compiled(const TReportItem &design)
    {
        auto it = m_compiled.constFind(&design);
        if (it == m_compiled.constEnd())
            it = m_compiled.insert(&design, Compile(design.Text, design.Format));
        return *it;
    }

    // The text of one placeholder; nothing when it names nothing known.
    std::optional<QString> Value(const TextPart &part, const Scope &scope) const
    {
        const Placeholder &placeholder = part.Parsed;
        switch (placeholder.Kind) {
        case Placeholder::pkPage:
            return QString::number(m_pages.size());
        case Placeholder::pkTotalPages:
            return QString(kTotalPagesMark);
        case Placeholder::pkCount:
            return QString::number(scope.Count);
        case Placeholder::pkSum:
            if (!part.Field)
                return std::nullopt;
            return ValueText(scope.Sums.value(placeholder.FieldKey).Value(), part.Format);
        case Placeholder::pkField:
            if (!part.Field)
                return std::nullopt;
            return part.Format.isEmpty() ? part.Field->DisplayText() : ValueText(part.Field->Value(), part.Format);
        case Placeholder::pkVariable: {
            const auto it = m_variables.constFind(placeholder.NameKey);
            if (it == m_variables.constEnd())
                return std::nullopt;
            return ValueText(it->second, part.Format);
        }
        }
        return std::nullopt;
    }

    // The text with each [placeholder] replaced by its value, in one pass: a value is never
    // read again for placeholders.
    QString Resolve(const CompiledText &text, const Scope &scope) const
    {
        QString result;
        result.reserve(text.LiteralSize + 16 * qsizetype(text.Parts.size()));
        for (const TextPart &part : text.Parts) {
            result += part.Literal;
            const std::optional<QString> value = Value(part, scope);
            result += value ? *value : part.Written;
        }
        result += text.Tail;
        return result;
    }

public:
    // Every field of the main data set some SUM names, so that each row adds to its totals.
    void CollectSums()
    {
        static const QRegularExpression sum(QStringLiteral(R"re(\[\s*SUM\(([^\]]*)\)\s*(\|[^\]]*)?\])re"),
                                            QRegularExpression::CaseInsensitiveOption);
        for (const TReportBand &band : m_layout.Bands)
            for (const TReportItem &item : band.Items)
                for (auto it = sum.globalMatch(item.Text); it.hasNext();) {
                    Placeholder placeholder;
                    if (!ParseFieldRef(it.next().captured(1), placeholder) || !IsMain(placeholder.DataSet))
                        continue;
                    const QString key = Key(placeholder.Field);
                    if (std::none_of(m_sumFields.begin(), m_sumFields.end(),
                                     [&](const auto &sum) { return sum.first == key; }))
                        m_sumFields.emplace_back(key, FindField(m_main, placeholder.Field));
                }
    }

private:
    const TReportLayout &m_layout;
    const QHash<QString, QPair<QString, QVariant>> &m_variables;
    const QHash<QString, TReportDataSet> &m_dataSets;
    const std::function<void(TReportItem &)> &m_beforePrint;
    const QString m_pictureFolder;
    QHash<QString, QImage> m_pictures; // absolute path -> picture
    QHash<const TReportItem *, CompiledText> m_compiled; // a design item -> its text read
    TDataSet *m_main = nullptr;
    QString m_mainName;
    bool m_mainCurrentOnly = false;
    const TReportBand *m_footer = nullptr;
    double m_contentHeight = 0;
    double m_y = 0;
    double m_pageTop = 0;
    // Key(field) -> the main data set's field for each field some SUM names.
    std::vector<std::pair<QString, const TField *>> m_sumFields;
    Scope m_group, m_page, m_report;
    std::vector<TPreparedPage> m_pages;
};

} // namespace

TReport::TReport() = default;
TReport::~TReport() = default;

bool TReport::LoadFromFile(const QString &path)
{
    Clear();
    QFile file(path);
    if (!file.exists())
        return Fail(LangText(QStringLiteral("ملف التقرير غير موجود: %1"), QStringLiteral("Report file not found: %1"))
                        .arg(path));
    if (!file.open(QIODevice::ReadOnly))
        return Fail(
            LangText(QStringLiteral("تعذرت قراءة ملف التقرير %1: %2"), QStringLiteral("Cannot read report file %1: %2"))
                .arg(path, file.errorString()));
    QString error;
    TReportLayout layout;
    if (!ReadReportLayout(file.readAll(), layout, error))
        return Fail(
            LangText(QStringLiteral("تصميم التقرير %1 تالف: %2"), QStringLiteral("Damaged report layout %1: %2"))
                .arg(path, error));
    m_layout = layout;
    m_fileName = QFileInfo(path).absoluteFilePath();
    m_mainDataSet = m_layout.MainDataSet;
    for (const auto &[name, value] : m_layout.Variables)
        SetVariable(name, value);
    m_lastError.clear();
    return true;
}

void TReport::SetLayout(const TReportLayout &layout)
{
    m_layout = layout;
    m_pages.clear();
    m_prepared = false;
}

QString TReport::LastError() const
{
    return m_lastError;
}

void TReport::Clear()
{
    m_layout = TReportLayout();
    m_fileName.clear();
    m_lastError.clear();
    m_mainDataSet.clear();
    m_variables.clear();
    m_variableOrder.clear();
    m_dataSets.clear();
    m_pages.clear();
    m_prepared = false;
}

void TReport::SetVariable(const QString &name, const QVariant &value)
{
    const QString key = Key(name);
    auto it = m_variables.find(key);
    if (it == m_variables.end()) {
        m_variables.insert(key, {name, value});
        m_variableOrder.append(name);
    } else {
        it->second = value;
    }
    m_prepared = false;
}

QVariant TReport::Variable(const QString &name) const
{
    return m_variables.value(Key(name)).second;
}

bool TReport::HasVariable(const QString &name) const
{
    return m_variables.contains(Key(name));
}

QStringList TReport::VariableNames() const
{
    return m_variableOrder;
}

void TReport::SetDataSet(const QString &name, TDataSet *dataSet, bool currentRowOnly)
{
    if (dataSet)
        m_dataSets.insert(Key(name), {dataSet, currentRowOnly, name});
    else
        m_dataSets.remove(Key(name));
    m_prepared = false;
}

TDataSet *TReport::DataSet(const QString &name) const
{
    return m_dataSets.value(Key(name)).DataSet;
}

QStringList TReport::DataSetNames() const
{
    QStringList names;
    for (const TReportDataSet &bound : m_dataSets)
        names.append(bound.Name);
    names.sort(Qt::CaseInsensitive);
    return names;
}

void TReport::SetMainDataSet(const QString &name)
{
    m_mainDataSet = name;
    m_prepared = false;
}

QString TReport::MainDataSet() const
{
    return m_mainDataSet;
}

void TReport::SetPrinterName(const QString &name)
{
    m_printerName = name;
}

QString TReport::PrinterName() const
{
    return m_printerName;
}

bool TReport::Prepare()
{
    m_pages.clear();
    m_prepared = false;
    if (m_fileName.isEmpty())
        return Fail(LangText(QStringLiteral("لم يحمّل تصميم التقرير"), QStringLiteral("No report layout is loaded")));
    try {
        PageBuilder builder(m_layout, m_variables, m_dataSets, m_mainDataSet, OnBeforePrint,
                            QFileInfo(m_fileName).absolutePath());
        builder.CollectSums();
        m_pages = builder.Build();
    } catch (const std::exception &error) {
        m_pages.clear();
        return Fail(ErrorText(error));
    }
    m_prepared = true;
    m_lastError.clear();
    return true;
}

int TReport::PageCount() const
{
    return int(m_pages.size());
}

void TReport::DrawPage(QPainter &painter, int index) const
{
    if (index < 0 || index >= PageCount())
        return;
    DrawPreparedPage(painter, m_pages[size_t(index)], PageGeometryOf(m_layout));
}

QImage TReport::PageImage(int index, int dpi) const
{
    const QSizeF mm = PageGeometryOf(m_layout).PageSize;
    QImage image(qRound(mm.width() * dpi / 25.4), qRound(mm.height() * dpi / 25.4), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawPage(painter, index);
    return image;
}

bool TReport::EnsurePrepared()
{
    return m_prepared || Prepare();
}

bool TReport::PrintPages(QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (int i = 0; i < PageCount(); ++i) {
        if (i > 0)
            device.newPage();
        DrawPage(painter, i);
    }
    return painter.end();
}

bool TReport::ExportToPdf(const QString &path)
{
    if (!EnsurePrepared())
        return false;
    QPdfWriter writer(path);
    writer.setPageLayout(QPageLayout(m_layout.PageSize, m_layout.Orientation, QMarginsF()));
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("Varnhold"));
    if (!PrintPages(writer))
        return Fail(LangText(QStringLiteral("تعذرت كتابة الملف %1"), QStringLiteral("Cannot write file %1")).arg(path));
    return true;
}

bool TReport::ExportToPng(const QString &path, int dpi)
{
    if (!EnsurePrepared())
        return false;
    const QFileInfo info(path);
    for (int i = 0; i < PageCount(); ++i) {
        const QString name = info.dir().filePath(QStringLiteral("%1-%2.png").arg(info.completeBaseName()).arg(i + 1));
        if (!PageImage(i, dpi).save(name, "PNG"))
            return Fail(
                LangText(QStringLiteral("تعذرت كتابة الملف %1"), QStringLiteral("Cannot write file %1")).arg(name));
    }
    return true;
}

bool TReport::ShowPreview(QWidget *parent)
{
    if (!EnsurePrepared())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(m_layout.PageSize, m_layout.Orientation, QMarginsF()));
    QPrintPreviewDialog dialog(&printer, parent);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter *target) { PrintPages(*target); });
    dialog.exec();
    return true;
}

bool TReport::Print()
{
    if (!EnsurePrepared())
        return false;
    const QPrinterInfo info = m_printerName.isEmpty() ? QPrinterInfo::defaultPrinter()
                                                      : QPrinterInfo::printerInfo(m_printerName);
    if (info.isNull())
        return Fail(LangText(QStringLiteral("الطابعة غير موجودة: %1"), QStringLiteral("Printer not found: %1"))
                        .arg(m_printerName));
    QPrinter printer(info, QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(m_layout.PageSize, m_layout.Orientation, QMarginsF()));
    if (!PrintPages(printer))
        return Fail(LangText(QStringLiteral("تعذرت الطباعة على %1"), QStringLiteral("Cannot print on %1"))
                        .arg(info.printerName()));
    return true;
}

bool TReport::Fail(const QString &error)
{
    m_lastError = error;
    return false;
}
