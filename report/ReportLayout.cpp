/*
 * Converts a report layout between its JSON text and a TReportLayout. Reading goes down from
 * ReadReportLayout through ReadRoot to the page, variables, bands and items, with small typed
 * readers checking each value they fetch and supplying a fallback for an absent key. A fault is
 * thrown as a LayoutError, gains the position of its item and band on the way up, and ends as the
 * error text of ReadReportLayout. Writing mirrors this from WriteReportLayout down and leaves out
 * what the reader would fill in by itself. Both directions share the name tables and must agree on
 * keys and fallbacks, so a new attribute belongs in the key list, the reader and the writer
 * together.
 */
#include "report/ReportLayout.h"

#include "core/Common_Types_Services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>
#include <QSizeF>

#include <algorithm>

namespace {

// A fault in the layout's content; its text is already in the user's language.
struct LayoutError
{
    // Grows from the inside out as the error is caught and thrown again, for example: band 2
    // "Rows": item 3: "width" must be a number of at least 0.
    QString Text;
};

// Leaves by throwing, so the code after a failed check in the readers below runs only with a value
// that passed it.
[[noreturn]] void Fail(const QString &arabic, const QString &english)
{
    throw LayoutError{LangText(arabic, english)};
}

// Line and column (both from 1) of a character offset into the text.
QPair<int, int> LineAndColumn(const QByteArray &text, int offset)
{
    int line = 1, column = 1;
    for (int i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else if ((uchar(text[i]) & 0xC0) != 0x80) {
            ++column; // count characters, not the continuation bytes of UTF-8
        }
    }
    return {line, column};
}

// Turns a misspelt key into an error. Without this check "widht" would be skipped silently and the
// width would take its fallback. The sets passed in must therefore name each key that the calling
// reader fetches.
void CheckKeys(const QJsonObject &object, const QSet<QString> &allowed)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!allowed.contains(it.key()))
            Fail(QStringLiteral("خاصية غير معروفة \"%1\"").arg(it.key()),
                 QStringLiteral("unknown attribute \"%1\"").arg(it.key()));
}

// An absent key gives the fallback, which is not itself checked against the minimum. With the
// default minimum of 0 a negative number is refused, so positions and sizes read through here are
// zero or more.
double Number(const QJsonObject &object, const QString &key, double fallback, double minimum = 0)
{
    const QJsonValue value = object.value(key);
    // Undefined means that the key is absent. An explicit JSON null is a value of the wrong type
    // and goes on to fail below, here and in Text and Flag.
    if (value.isUndefined())
        return fallback;
    if (!value.isDouble() || value.toDouble() < minimum)
        Fail(QStringLiteral("\"%1\" يجب أن يكون رقماً لا يقل عن %2").arg(key).arg(minimum),
             QStringLiteral("\"%1\" must be a number of at least %2").arg(key).arg(minimum));
    return value.toDouble();
}

QString Text(const QJsonObject &object, const QString &key, const QString &fallback = {})
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fallback;
    if (!value.isString())
        Fail(QStringLiteral("\"%1\" يجب أن يكون نصاً").arg(key), QStringLiteral("\"%1\" must be a text").arg(key));
    return value.toString();
}

bool Flag(const QJsonObject &object, const QString &key, bool fallback)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return fallback;
    if (!value.isBool())
        Fail(QStringLiteral("\"%1\" يجب أن يكون true أو false").arg(key),
             QStringLiteral("\"%1\" must be true or false").arg(key));
    return value.toBool();
}

// A present key must hold a text that QColor can parse. The fallback may be an invalid QColor,
// which ReadItem uses to mean that no fill was given.
QColor Color(const QJsonObject &object, const QString &key, const QColor &fallback)
{
    if (!object.contains(key))
        return fallback;
    // Text raises its own error for a value that is not a string, so the validity check below
    // deals only with strings.
    const QColor color = QColor::fromString(Text(object, key));
    if (!color.isValid())
        Fail(QStringLiteral("لون غير صالح في \"%1\"").arg(key), QStringLiteral("invalid color in \"%1\"").arg(key));
    return color;
}

// One of the names, by its index in the list.
int Choice(const QJsonObject &object, const QString &key, const QStringList &names, int fallback)
{
    if (!object.contains(key))
        return fallback;
    // The comparison regards letter case, so "A4" is found and "a4" is refused. The error lists
    // the accepted names.
    const int index = int(names.indexOf(Text(object, key)));
    if (index < 0)
        Fail(QStringLiteral("\"%1\" يجب أن يكون أحد: %2").arg(key, names.join(QStringLiteral(", "))),
             QStringLiteral("\"%1\" must be one of: %2").arg(key, names.join(QStringLiteral(", "))));
    return index;
}

// An absent key arrives here as an undefined value and fails too, so callers test for optional
// objects before calling.
QJsonObject Object(const QJsonValue &value, const QString &key)
{
    if (!value.isObject())
        Fail(QStringLiteral("\"%1\" يجب أن يكون كائناً").arg(key), QStringLiteral("\"%1\" must be an object").arg(key));
    return value.toObject();
}

// An absent list fails just like a value of another type. This is what makes "bands" and each
// band's "items" mandatory, even when they are empty.
QJsonArray Array(const QJsonValue &value, const QString &key)
{
    if (!value.isArray())
        Fail(QStringLiteral("\"%1\" يجب أن يكون قائمة").arg(key), QStringLiteral("\"%1\" must be a list").arg(key));
    return value.toArray();
}

// Each attribute falls back separately. With a fallback of size 10, an item's font of {"bold":
// true} keeps the family and size 10 and changes only the weight. FontObject does the reverse when
// writing.
TReportFont ReadFont(const QJsonObject &object, const TReportFont &fallback)
{
    if (!object.contains(QStringLiteral("font")))
        return fallback;
    const QJsonObject font = Object(object.value(QStringLiteral("font")), QStringLiteral("font"));
    CheckKeys(font,
              {QStringLiteral("family"), QStringLiteral("size"), QStringLiteral("bold"), QStringLiteral("italic")});
    TReportFont result;
    result.Family = Text(font, QStringLiteral("family"), fallback.Family);
    // The minimum of 1 refuses a zero or fractional size below one.
    result.Size = Number(font, QStringLiteral("size"), fallback.Size, 1);
    result.Bold = Flag(font, QStringLiteral("bold"), fallback.Bold);
    result.Italic = Flag(font, QStringLiteral("italic"), fallback.Italic);
    return result;
}

// The position of a name is the numeric value of its TReportItemKind: ReadItem casts the index to
// the enum and ItemObject indexes the list by the enum. Reordering either side alone would change
// the meaning of the files.
const QStringList kItemKinds = {QStringLiteral("text"), QStringLiteral("line"), QStringLiteral("frame"),
                                QStringLiteral("picture"), QStringLiteral("qr")};

// An item's alignments by their names; the first of each is the default.
const QStringList kAlignNames = {QStringLiteral("left"), QStringLiteral("right"), QStringLiteral("center")};
// Parallel to kAlignNames: the index that Choice finds there picks the flag here, and PutAlign
// goes the other way. The same holds for kVAlignNames and kVAligns.
const Qt::Alignment kAligns[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
const QStringList kVAlignNames = {QStringLiteral("top"), QStringLiteral("bottom"), QStringLiteral("middle")};
const Qt::Alignment kVAligns[] = {Qt::AlignTop, Qt::AlignBottom, Qt::AlignVCenter};

// The page sizes known by name; the second, A4, is the default.
const QStringList kPageSizeNames = {QStringLiteral("A3"), QStringLiteral("A4"), QStringLiteral("A5"),
                                    QStringLiteral("Letter"), QStringLiteral("Legal")};
// Parallel to kPageSizeNames. ReadPage goes from name to id and PageObject from id to name, so an
// entry must be added to both lists at the same position.
const QPageSize::PageSizeId kPageSizes[] = {QPageSize::A3, QPageSize::A4, QPageSize::A5, QPageSize::Letter,
                                            QPageSize::Legal};

// The font passed in is the layout's font, used for whatever the item's own font leaves open. A
// fault is thrown without saying which item it is in; ReadBand adds that.
TReportItem ReadItem(const QJsonObject &object, const TReportFont &font)
{
    CheckKeys(object, {QStringLiteral("type"),     QStringLiteral("name"),      QStringLiteral("left"),
                       QStringLiteral("top"),      QStringLiteral("width"),     QStringLiteral("height"),
                       QStringLiteral("text"),     QStringLiteral("file"),      QStringLiteral("format"),
                       QStringLiteral("font"),     QStringLiteral("align"),     QStringLiteral("valign"),
                       QStringLiteral("wordWrap"), QStringLiteral("color"),     QStringLiteral("fill"),
                       QStringLiteral("penWidth"), QStringLiteral("border"),    QStringLiteral("keepAspect"),
                       QStringLiteral("dataSet"),  QStringLiteral("dataField"), QStringLiteral("pixelSize"),
                       QStringLiteral("margin")});
    TReportItem item;
    // Choice would quietly give the fallback, index 0 or "text", for an absent type, so the key is
    // demanded first.
    if (!object.contains(QStringLiteral("type")))
        Fail(QStringLiteral("لا نوع للعنصر"), QStringLiteral("the item has no \"type\""));
    // Must be set before the text is read below, because the kind decides which key that text
    // comes from.
    item.Kind = TReportItemKind(Choice(object, QStringLiteral("type"), kItemKinds, 0));
    item.Name = Text(object, QStringLiteral("name"));
    item.Left = Number(object, QStringLiteral("left"), 0);
    item.Top = Number(object, QStringLiteral("top"), 0);
    item.Width = Number(object, QStringLiteral("width"), 0);
    item.Height = Number(object, QStringLiteral("height"), 0);
    // The same field holds a picture's file and the text of the other kinds. CheckKeys accepts
    // both keys for every kind, but only the one matching the kind is read.
    item.Text = Text(object, item.Kind == TReportItemKind::Picture ? QStringLiteral("file") : QStringLiteral("text"));
    item.Format = Text(object, QStringLiteral("format"));
    item.Font = ReadFont(object, font);
    // One flag from each table is combined, so "right" with "middle" gives AlignRight |
    // AlignVCenter, and neither key gives AlignLeft | AlignTop.
    item.Alignment = kAligns[Choice(object, QStringLiteral("align"), kAlignNames, 0)]
        | kVAligns[Choice(object, QStringLiteral("valign"), kVAlignNames, 0)];
    item.WordWrap = Flag(object, QStringLiteral("wordWrap"), false);
    item.Color = Color(object, QStringLiteral("color"), Qt::black);
    item.Fill = Color(object, QStringLiteral("fill"), QColor());
    // The fallback is the value a new item starts with, the same one ItemObject compares against
    // when it decides to leave the key out.
    item.PenWidth = Number(object, QStringLiteral("penWidth"), item.PenWidth);
    item.Border = Flag(object, QStringLiteral("border"), false);
    item.KeepAspect = Flag(object, QStringLiteral("keepAspect"), true);
    item.DataSet = Text(object, QStringLiteral("dataSet"));
    item.DataField = Text(object, QStringLiteral("dataField"));
    // The conversion to int drops a fraction: 3.7 becomes 3. The minimum of 1 keeps the result
    // from reaching 0. ItemObject leaves out values equal to a new TReportItem's, so the fallbacks
    // 3 and 4 here have to stay equal to that type's defaults.
    item.PixelSize = int(Number(object, QStringLiteral("pixelSize"), 3, 1));
    item.Margin = int(Number(object, QStringLiteral("margin"), 4));
    return item;
}

// As with kItemKinds, the position of a name is the numeric value of its TReportBandKind, in
// ReadBand and in BandObject.
const QStringList kBandKinds = {QStringLiteral("title"),       QStringLiteral("pageHeader"),
                                QStringLiteral("groupHeader"), QStringLiteral("masterData"),
                                QStringLiteral("groupFooter"), QStringLiteral("pageFooter"),
                                QStringLiteral("summary")};

// Reads the band's own attributes first, then its items in file order, which they keep in the
// band. The first faulty item ends the reading.
TReportBand ReadBand(const QJsonObject &object, const TReportFont &font)
{
    CheckKeys(object,
              {QStringLiteral("type"), QStringLiteral("name"), QStringLiteral("height"), QStringLiteral("field"),
               QStringLiteral("items")});
    TReportBand band;
    if (!object.contains(QStringLiteral("type")))
        Fail(QStringLiteral("لا نوع للشريط"), QStringLiteral("the band has no \"type\""));
    band.Kind = TReportBandKind(Choice(object, QStringLiteral("type"), kBandKinds, 0));
    band.Name = Text(object, QStringLiteral("name"));
    band.Height = Number(object, QStringLiteral("height"), 0);
    band.GroupField = Text(object, QStringLiteral("field"));
    // Only a group header must name a field. Other kinds may carry one, and it is stored without a
    // check.
    if (band.Kind == TReportBandKind::GroupHeader && band.GroupField.isEmpty())
        Fail(QStringLiteral("شريط رأس المجموعة بلا \"field\""), QStringLiteral("a group header needs a \"field\""));
    const QJsonArray items = Array(object.value(QStringLiteral("items")), QStringLiteral("items"));
    for (int i = 0; i < items.size(); ++i) {
        const QJsonObject item = Object(items[i], QStringLiteral("items"));
        // Fetched only for the error text, before the item is checked. A name that is missing or
        // not a string gives an empty text here, and the item is then identified by its position
        // counted from 1.
        const QString name = item.value(QStringLiteral("name")).toString();
        const QString which = name.isEmpty() ? QString::number(i + 1) : QStringLiteral("\"%1\"").arg(name);
        try {
            band.Items.append(ReadItem(item, font));
        } catch (const LayoutError &error) {
            // Both values go into a single arg call, so a percent sign in an item's name is not
            // taken for a placeholder.
            Fail(QStringLiteral("العنصر %1: %2").arg(which, error.Text),
                 QStringLiteral("item %1: %2").arg(which, error.Text));
        }
    }
    return band;
}

// The page object and each of its keys are optional. What the file does not give keeps the value
// the layout already has, except the orientation, which becomes portrait.
void ReadPage(const QJsonObject &root, TReportLayout &layout)
{
    if (!root.contains(QStringLiteral("page")))
        return;
    const QJsonObject page = Object(root.value(QStringLiteral("page")), QStringLiteral("page"));
    CheckKeys(page, {QStringLiteral("size"), QStringLiteral("orientation"), QStringLiteral("margins")});
    const QJsonValue size = page.value(QStringLiteral("size"));
    if (size.isArray()) {
        const QJsonArray mm = size.toArray();
        if (mm.size() != 2 || mm[0].toDouble() <= 0 || mm[1].toDouble() <= 0)
            Fail(QStringLiteral("\"size\" يجب أن يكون [العرض، الارتفاع] بالمليمتر"),
                 QStringLiteral("\"size\" must be [width, height] in millimetres"));
        // QPageSize matches the measurements against the standard sizes with a small tolerance, so
        // [210, 297] becomes A4 and is afterwards treated like the named size.
        layout.PageSize = QPageSize(QSizeF(mm[0].toDouble(), mm[1].toDouble()), QPageSize::Millimeter);
    } else if (!size.isUndefined()) {
        // Reached only when the key is present, so a value that is neither a list nor a known name
        // ends in an error from Choice.
        layout.PageSize = QPageSize(kPageSizes[Choice(page, QStringLiteral("size"), kPageSizeNames, 1)]);
    }
    // The index serves as the condition: 0 for "portrait" or an absent key, 1 for "landscape".
    layout.Orientation = Choice(page, QStringLiteral("orientation"),
                                {QStringLiteral("portrait"), QStringLiteral("landscape")}, 0)
        ? QPageLayout::Landscape
        : QPageLayout::Portrait;
    if (page.contains(QStringLiteral("margins"))) {
        const QJsonArray margins = Array(page.value(QStringLiteral("margins")), QStringLiteral("margins"));
        if (margins.size() != 4)
            Fail(QStringLiteral("\"margins\" يجب أن تكون [يسار، أعلى، يمين، أسفل]"),
                 QStringLiteral("\"margins\" must be [left, top, right, bottom]"));
        layout.Margins = QMarginsF(margins[0].toDouble(), margins[1].toDouble(), margins[2].toDouble(),
                                   margins[3].toDouble());
    }
}

// The names are free, so there is no key check. QJsonObject keeps its keys sorted, so the
// variables arrive in that order and not in the order of the file.
void ReadVariables(const QJsonObject &root, TReportLayout &layout)
{
    if (!root.contains(QStringLiteral("variables")))
        return;
    const QJsonObject variables = Object(root.value(QStringLiteral("variables")), QStringLiteral("variables"));
    for (auto it = variables.begin(); it != variables.end(); ++it)
        layout.Variables.append({it.key(), it.value().toVariant()});
}

void ReadRoot(const QJsonObject &root, TReportLayout &layout)
{
    CheckKeys(root,
              {QStringLiteral("page"), QStringLiteral("direction"), QStringLiteral("font"),
               QStringLiteral("mainDataSet"), QStringLiteral("variables"), QStringLiteral("bands")});
    // The layout's font has to be read before the bands, because each item takes it as the
    // fallback for its own font.
    ReadPage(root, layout);
    layout.RightToLeft = Choice(root, QStringLiteral("direction"), {QStringLiteral("ltr"), QStringLiteral("rtl")}, 0)
        == 1;
    // The font already in the layout, set by ReadReportLayout, is the fallback for what the file's
    // font leaves out.
    layout.Font = ReadFont(root, layout.Font);
    layout.MainDataSet = Text(root, QStringLiteral("mainDataSet"));
    ReadVariables(root, layout);
    const QJsonArray bands = Array(root.value(QStringLiteral("bands")), QStringLiteral("bands"));
    for (int i = 0; i < bands.size(); ++i) {
        const QJsonObject band = Object(bands[i], QStringLiteral("bands"));
        const QString name = band.value(QStringLiteral("name")).toString();
        // The position is given even for a named band, as in: band 2 "Rows". Names need not be
        // unique, so the number is what finds the band.
        const QString which = QString::number(i + 1)
            + (name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
        try {
            layout.Bands.append(ReadBand(band, layout.Font));
        } catch (const LayoutError &error) {
            Fail(QStringLiteral("الشريط %1: %2").arg(which, error.Text),
                 QStringLiteral("band %1: %2").arg(which, error.Text));
        }
    }
}

// The font of a layout that names none.
TReportFont DefaultLayoutFont()
{
    TReportFont font;
    font.Family = QStringLiteral("DejaVu Sans");
    return font;
}

// ---- Writing: the reader's defaults are left out, so that a file keeps only what was set ----

// The font's attributes that differ from the font it falls back to; empty when none does.
QJsonObject FontObject(const TReportFont &font, const TReportFont &fallback)
{
    QJsonObject object;
    if (font.Family != fallback.Family)
        object.insert(QStringLiteral("family"), font.Family);
    if (font.Size != fallback.Size)
        object.insert(QStringLiteral("size"), font.Size);
    if (font.Bold != fallback.Bold)
        object.insert(QStringLiteral("bold"), font.Bold);
    if (font.Italic != fallback.Italic)
        object.insert(QStringLiteral("italic"), font.Italic);
    return object;
}

// An empty text and an absent key read back the same, since the fallback of Text is an empty
// string.
void PutText(QJsonObject &object, const QString &key, const QString &text)
{
    if (!text.isEmpty())
        object.insert(key, text);
}

// The fallback must be the one the reader uses for this key; otherwise a value left out here would
// come back changed.
void PutNumber(QJsonObject &object, const QString &key, double value, double fallback)
{
    if (value != fallback)
        object.insert(key, value);
}

// Puts the name of the first alignment after the default that the item's alignment holds; the
// default (the first) is left out.
void PutAlign(QJsonObject &object, const QString &key, Qt::Alignment alignment, const Qt::Alignment (&aligns)[3],
              const QStringList &names)
{
    // Starts at 1 to pass over the default. The index pairs the flag with its name, so an
    // alignment of AlignBottom in kVAligns writes "bottom".
    for (int i = 1; i < 3; ++i)
        if (alignment & aligns[i]) {
            object.insert(key, names[i]);
            return;
        }
}

// The inverse of ReadItem. The type is written in every case because the reader demands it; other
// attributes appear only when they differ from what the reader would assume.
QJsonObject ItemObject(const TReportItem &item, const TReportFont &layoutFont)
{
    // A new item supplies the defaults to compare with, so they are not repeated as numbers here.
    const TReportItem plain;
    QJsonObject object;
    object.insert(QStringLiteral("type"), kItemKinds[int(item.Kind)]);
    PutText(object, QStringLiteral("name"), item.Name);
    PutNumber(object, QStringLiteral("left"), item.Left, 0);
    PutNumber(object, QStringLiteral("top"), item.Top, 0);
    PutNumber(object, QStringLiteral("width"), item.Width, 0);
    PutNumber(object, QStringLiteral("height"), item.Height, 0);
    // Uses the same choice of key as ReadItem, so that a picture's file is found again.
    PutText(object, item.Kind == TReportItemKind::Picture ? QStringLiteral("file") : QStringLiteral("text"), item.Text);
    PutText(object, QStringLiteral("format"), item.Format);
    const QJsonObject font = FontObject(item.Font, layoutFont);
    if (!font.isEmpty())
        object.insert(QStringLiteral("font"), font);
    PutAlign(object, QStringLiteral("align"), item.Alignment, kAligns, kAlignNames);
    PutAlign(object, QStringLiteral("valign"), item.Alignment, kVAligns, kVAlignNames);
    if (item.WordWrap)
        object.insert(QStringLiteral("wordWrap"), true);
    if (item.Color != plain.Color)
        object.insert(QStringLiteral("color"), item.Color.name());
    // An invalid color stands for no fill, and the reader restores it from the absent key.
    if (item.Fill.isValid())
        object.insert(QStringLiteral("fill"), item.Fill.name());
    PutNumber(object, QStringLiteral("penWidth"), item.PenWidth, plain.PenWidth);
    if (item.Border)
        object.insert(QStringLiteral("border"), true);
    // The only flag whose absence means true, so it is written when it is false.
    if (!item.KeepAspect)
        object.insert(QStringLiteral("keepAspect"), false);
    PutText(object, QStringLiteral("dataSet"), item.DataSet);
    PutText(object, QStringLiteral("dataField"), item.DataField);
    PutNumber(object, QStringLiteral("pixelSize"), item.PixelSize, plain.PixelSize);
    PutNumber(object, QStringLiteral("margin"), item.Margin, plain.Margin);
    return object;
}

QJsonObject BandObject(const TReportBand &band, const TReportFont &layoutFont)
{
    QJsonObject object;
    object.insert(QStringLiteral("type"), kBandKinds[int(band.Kind)]);
    PutText(object, QStringLiteral("name"), band.Name);
    PutNumber(object, QStringLiteral("height"), band.Height, 0);
    PutText(object, QStringLiteral("field"), band.GroupField);
    QJsonArray items;
    for (const TReportItem &item : band.Items)
        items.append(ItemObject(item, layoutFont));
    // Written even when empty, because ReadBand refuses a band without the list.
    object.insert(QStringLiteral("items"), items);
    return object;
}

// Returns an empty object when size, orientation and margins are all at their defaults;
// WriteReportLayout then leaves out "page" altogether.
QJsonObject PageObject(const TReportLayout &layout)
{
    const TReportLayout plain;
    QJsonObject page;
    const auto known = std::find(std::begin(kPageSizes), std::end(kPageSizes), layout.PageSize.id());
    if (known == std::end(kPageSizes)) {
        const QSizeF mm = layout.PageSize.size(QPageSize::Millimeter);
        // A size outside the table, whether custom or another standard one, is written as its
        // width and height in millimetres, the form ReadPage accepts as a list.
        page.insert(QStringLiteral("size"), QJsonArray{mm.width(), mm.height()});
    } else if (*known != plain.PageSize.id()) {
        // The distance from the start of the table is the index of the name: A5 is at position 2
        // in both lists.
        page.insert(QStringLiteral("size"), kPageSizeNames[known - std::begin(kPageSizes)]);
    }
    if (layout.Orientation == QPageLayout::Landscape)
        page.insert(QStringLiteral("orientation"), QStringLiteral("landscape"));
    const QMarginsF &m = layout.Margins;
    // All four margins are written if one differs, since the reader accepts only a list of exactly
    // four.
    if (m != plain.Margins)
        page.insert(QStringLiteral("margins"), QJsonArray{m.left(), m.top(), m.right(), m.bottom()});
    return page;
}

} // namespace

// Gives the first band of the kind in layout order, or nullptr when there is none. The pointer
// refers into Bands, so it must not be kept across a change of that list.
const TReportBand *TReportLayout::Band(TReportBandKind kind) const
{
    for (const TReportBand &band : Bands)
        if (band.Kind == kind)
            return &band;
    return nullptr;
}

// Replaces whatever the layout held. On false, error holds the reason and the layout may contain
// the parts read before the fault; on success error is left untouched.
bool ReadReportLayout(const QByteArray &text, TReportLayout &layout, QString &error)
{
    layout = TReportLayout();
    // Set before ReadRoot, which uses it as the fallback for the file's font. WriteReportLayout
    // compares with the same default.
    layout.Font = DefaultLayoutFont();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        // The parser reports a byte offset, which is translated into a position a person can find
        // in an editor.
        const auto [line, column] = LineAndColumn(text, parseError.offset);
        error = LangText(QStringLiteral("السطر %1، العمود %2: %3"), QStringLiteral("line %1, column %2: %3"))
                    .arg(line)
                    .arg(column)
                    .arg(parseError.errorString());
        return false;
    }
    if (!document.isObject()) {
        error = LangText(QStringLiteral("التصميم ليس كائن JSON"), QStringLiteral("the layout is not a JSON object"));
        return false;
    }
    try {
        ReadRoot(document.object(), layout);
    } catch (const LayoutError &fault) {
        // Here the LayoutError ends: the text already carries the band and item positions added on
        // the way up.
        error = fault.Text;
        return false;
    }
    return true;
}

// The inverse of ReadReportLayout, as indented text. Keys come out in QJsonObject's sorted order,
// whatever the order of insertion here; bands and items are arrays and keep theirs.
QByteArray WriteReportLayout(const TReportLayout &layout)
{
    QJsonObject root;
    const QJsonObject page = PageObject(layout);
    if (!page.isEmpty())
        root.insert(QStringLiteral("page"), page);
    if (layout.RightToLeft)
        root.insert(QStringLiteral("direction"), QStringLiteral("rtl"));
    const QJsonObject font = FontObject(layout.Font, DefaultLayoutFont());
    if (!font.isEmpty())
        root.insert(QStringLiteral("font"), font);
    PutText(root, QStringLiteral("mainDataSet"), layout.MainDataSet);
    if (!layout.Variables.isEmpty()) {
        QJsonObject variables;
        // A value of a type JSON lacks, such as a date, is converted to text and is read back as
        // text.
        for (const auto &[name, value] : layout.Variables)
            variables.insert(name, QJsonValue::fromVariant(value));
        root.insert(QStringLiteral("variables"), variables);
    }
    QJsonArray bands;
    for (const TReportBand &band : layout.Bands)
        bands.append(BandObject(band, layout.Font));
    // Written even when empty, because ReadRoot demands the list.
    root.insert(QStringLiteral("bands"), bands);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
