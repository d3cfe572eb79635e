/*
 * Lets the user edit a report's layout in a modal window with a page view, a property panel and a
 * toolbar. The window works on its own copy, m_layout: an edit goes through Change, which pushes a
 * command holding the layouts before and after, and the command calls ApplyLayout to replace the
 * copy, redraw the scene and refill the panel. m_showing is set while the panel is filled, so that
 * the controls' signals are not taken for edits. The report gets the edited layout on Save and
 * Preview; m_saved is what it gets back when the user closes without saving.
 */
#include "report/designer/ReportDesigner.h"

#include "core/Common_Types_Services.h"
#include "data/DataSet.h"
#include "data/Field.h"
#include "report/Report.h"
#include "report/designer/DesignerRuler.h"
#include "report/designer/ReportDesignerScene.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Window_Fit.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGraphicsView>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QSaveFile>
#include <QToolBar>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

// A change of the layout as the two whole layouts around it, with the selection of each: layouts
// are small, and a snapshot cannot undo a change differently from how it was made.
class TLayoutCommand : public QUndoCommand
{
public:
    // Band and Item are indexes into Layout, -1 for no selection. They travel with the layout
    // because an index means something only in the layout it was taken from.
    struct State
    {
        TReportLayout Layout;
        int Band, Item;
    };

    TLayoutCommand(TReportDesigner &designer, const QString &text, State before, State after)
        : QUndoCommand(text),
          m_designer(designer),
          m_before(std::move(before)),
          m_after(std::move(after))
    {}

    // QUndoStack::push calls redo at once, so a new change is first applied here too, by the same
    // path as a later redo.
    void undo() override { m_designer.ApplyLayout(m_before.Layout, m_before.Band, m_before.Item); }
    void redo() override { m_designer.ApplyLayout(m_after.Layout, m_after.Band, m_after.Item); }

private:
    // The stack that owns the commands is a child of the designer, so no command is run after the
    // designer is gone.
    TReportDesigner &m_designer;
    State m_before, m_after;
};

// What the toolbar and AddItem need to know about a kind of item: the action that adds it, its
// captions and the size it starts with.
struct ItemKindInfo
{
    TReportItemKind Kind;
    const char *Action;
    const char *Prefix; // new items are named Prefix1, Prefix2, ...
    QString Arabic, English;
    QSizeF Size; // millimetres
};

// The entries must stay in the order of TReportItemKind, because AddItem uses the kind's number as
// the index into this list.
const QList<ItemKindInfo> &ItemKinds()
{
    // A line is 40 mm wide and 0 high, which makes it horizontal: its ends are the item's opposite
    // corners.
    static const QList<ItemKindInfo> kinds = {
        {TReportItemKind::Text, "actAddText", "Text", QStringLiteral("نص"), QStringLiteral("Text"), {40, 6}},
        {TReportItemKind::Line, "actAddLine", "Line", QStringLiteral("خط"), QStringLiteral("Line"), {40, 0}},
        {TReportItemKind::Frame, "actAddFrame", "Frame", QStringLiteral("إطار"), QStringLiteral("Frame"), {40, 20}},
        {TReportItemKind::Picture,
         "actAddPicture",
         "Picture",
         QStringLiteral("صورة"),
         QStringLiteral("Picture"),
         {20, 20}},
        {TReportItemKind::QrCode, "actAddQr", "QR", QStringLiteral("رمز QR"), QStringLiteral("QR code"), {0, 0}},
    };
    return kinds;
}

// Indexed by the number of the TReportBandKind, so the names must keep the enum's order and a new
// kind needs an entry here.
const char *const kBandActions[] = {"actBandTitle",      "actBandPageHeader",  "actBandGroupHeader",
                                    "actBandMasterData", "actBandGroupFooter", "actBandPageFooter",
                                    "actBandSummary"};

// The first name Prefix<n> no item of the layout has.
QString NewItemName(const TReportLayout &layout, const QString &prefix)
{
    // Counting from 1 fills gaps: with Text1 and Text3 in the layout the next name is Text2. Names
    // are compared without regard to case and across all bands, so text2 would also block Text2.
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        bool used = false;
        for (const TReportBand &band : layout.Bands)
            for (const TReportItem &item : band.Items)
                used = used || item.Name.compare(name, Qt::CaseInsensitive) == 0;
        if (!used)
            return name;
    }
}

// The names offered in the field list. A null data set gives an empty list, so callers can pass on
// a lookup's result unchecked.
QStringList FieldNames(const TDataSet *dataSet)
{
    QStringList names;
    if (!dataSet)
        return names;
    for (const TField *field : dataSet->Fields())
        names.append(field->FieldName());
    // A data set without field objects may still have field definitions; their names are used
    // then.
    if (names.isEmpty())
        for (int i = 0; i < dataSet->FieldDefs().Count(); ++i)
            names.append(dataSet->FieldDefs()[i].Name);
    return names;
}

// Selects the entry with the text, adding it first when the list lacks it.
void ShowChoice(QComboBox *combo, const QString &text)
{
    // MatchFixedString ignores case, so a name that differs from an entry only in case selects
    // that entry and the list's spelling is shown.
    int index = combo->findText(text, Qt::MatchFixedString);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

QDoubleSpinBox *NewSpin(const char *name, double minimum, double maximum, double step, QWidget *parent)
{
    auto *spin = new QDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    // The box rounds what it shows: a height of 12.34 appears as 12.3. The layout keeps 12.34
    // until the user enters another value, since filling the panel writes nothing back.
    spin->setDecimals(1);
    spin->setKeyboardTracking(false); // one change when the typing ends, not one per key
    return spin;
}

// Returns the widget with its own type, so that it can be named inside the expression that creates
// it.
template <class W>
W *Named(W *widget, const char *name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// m_saved is copied from m_layout, so the class has to declare m_layout first: members are
// initialised in the order of their declaration.
TReportDesigner::TReportDesigner(TReport &report, QWidget *parent)
    : QDialog(parent, Qt::Window),
      m_report(report),
      m_layout(report.Layout()),
      m_saved(m_layout),
      m_undo(new QUndoStack(this)),
      m_scene(new TReportDesignerScene(this))
{
    setObjectName(QStringLiteral("ReportDesigner"));
    setModal(true);
    setLayoutDirection(IsRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    const QString file = QFileInfo(report.FileName()).fileName();
    setWindowTitle(LangText(QStringLiteral("مصمم التقارير"), QStringLiteral("Report designer"))
                   + (file.isEmpty() ? QString() : QStringLiteral(" - ") + file));

    // A press only moves the selection. It does not go through ApplyLayout, which would replace
    // the scene's items while one of them is still handling the mouse.
    const auto pressed = [this](int band, int item) {
        m_band = band;
        m_item = item;
        m_scene->SetCurrentBand(band);
        ShowPanel();
    };
    connect(m_scene, &TReportDesignerScene::ItemPressed, this, pressed);
    // A press on a band outside its items clears the item selection but keeps the band.
    connect(m_scene, &TReportDesignerScene::BandPressed, this, [pressed](int band) { pressed(band, -1); });
    // Queued: the item that reports the drag is still handling the mouse when it does, and the
    // change shows the layout again, which replaces every item.
    connect(m_scene, &TReportDesignerScene::ItemPlaced, this, &TReportDesigner::PlaceItem, Qt::QueuedConnection);

    // The actions come first, because BuildToolbar looks them up by name in m_actions and would
    // get null pointers. The page and the panel must both exist before ApplyLayout below, which
    // fills them.
    BuildActions();
    auto *body = new QHBoxLayout;
    body->addWidget(BuildPage(), 1);
    body->addWidget(BuildPanel());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(BuildToolbar());
    layout->addLayout(body, 1);
    resize(1150, 800);
    // Designed for a large screen; on a smaller one it opens inside the screen, title bar included.
    PlaceWindowInArea(this);

    // Shows the layout with its first band selected. This calls ApplyLayout directly, so it leaves
    // nothing to undo.
    ApplyLayout(m_layout, m_layout.Bands.isEmpty() ? -1 : 0, -1);
}

QWidget *TReportDesigner::BuildToolbar()
{
    auto *toolbar = Named(new QToolBar(this), "Toolbar");
    for (const char *name : {"actAddText", "actAddLine", "actAddFrame", "actAddPicture", "actAddQr", "actDelete"})
        toolbar->addAction(m_actions.value(QLatin1String(name)));
    toolbar->addSeparator();
    toolbar->addAction(m_actions.value(QStringLiteral("actAddBand")));
    // The button exists only once the action is in the toolbar. The action has no handler of its
    // own, just a menu, so a click has to open the menu at once.
    qobject_cast<QToolButton *>(toolbar->widgetForAction(m_actions.value(QStringLiteral("actAddBand"))))
        ->setPopupMode(QToolButton::InstantPopup);
    toolbar->addAction(m_actions.value(QStringLiteral("actRemoveBand")));
    toolbar->addSeparator();
    for (const char *name : {"actUndo", "actRedo", "actPreview", "actSave"})
        toolbar->addAction(m_actions.value(QLatin1String(name)));
    return toolbar;
}

void TReportDesigner::BuildActions()
{
    // Creates an action and registers it in m_actions under its object name, where BuildToolbar
    // and ShowPanel find it.
    const auto add = [this](const char *name, const QString &arabic, const QString &english) {
        auto *action = Named(new QAction(LangText(arabic, english), this), name);
        m_actions.insert(QLatin1String(name), action);
        return action;
    };
    for (const ItemKindInfo &kind : ItemKinds()) {
        const TReportItemKind which = kind.Kind;
        connect(add(kind.Action, kind.Arabic, kind.English), &QAction::triggered, this,
                [this, which] { AddItem(which); });
    }
    QAction *remove = add("actDelete", QStringLiteral("حذف"), QStringLiteral("Delete"));
    remove->setShortcut(QKeySequence::Delete);
    connect(remove, &QAction::triggered, this, &TReportDesigner::DeleteItem);

    m_bandMenu = new QMenu(this);
    // Runs from the first kind to ReportSummary, which must stay the last enumerator for the menu
    // to offer every kind.
    for (int k = 0; k <= int(TReportBandKind::ReportSummary); ++k) {
        const auto kind = TReportBandKind(k);
        QAction *action = Named(m_bandMenu->addAction(BandKindText(kind)), kBandActions[k]);
        m_actions.insert(QLatin1String(kBandActions[k]), action);
        connect(action, &QAction::triggered, this, [this, kind] { AddBand(kind); });
    }
    add("actAddBand", QStringLiteral("إضافة شريط"), QStringLiteral("Add band"))->setMenu(m_bandMenu);
    connect(add("actRemoveBand", QStringLiteral("حذف الشريط"), QStringLiteral("Remove band")), &QAction::triggered,
            this, &TReportDesigner::RemoveBand);

    // The stack enables and disables these two actions itself and adds the name of the pending
    // change to their captions, so ShowPanel does not have to touch them.
    QAction *undo = Named(m_undo->createUndoAction(this, LangText(QStringLiteral("تراجع"), QStringLiteral("Undo"))),
                          "actUndo");
    undo->setShortcut(QKeySequence::Undo);
    QAction *redo = Named(m_undo->createRedoAction(this, LangText(QStringLiteral("إعادة"), QStringLiteral("Redo"))),
                          "actRedo");
    redo->setShortcut(QKeySequence::Redo);
    // The undo and redo actions are made by the stack and not by add, so they are registered by
    // hand for the toolbar to find.
    m_actions.insert(QStringLiteral("actUndo"), undo);
    m_actions.insert(QStringLiteral("actRedo"), redo);
    // Added to the window itself, so that the shortcuts belong to it and not just to the toolbar's
    // buttons.
    addActions({remove, undo, redo});

    connect(add("actPreview", QStringLiteral("معاينة"), QStringLiteral("Preview")), &QAction::triggered, this,
            &TReportDesigner::Preview);
    QAction *save = add("actSave", QStringLiteral("حفظ"), QStringLiteral("Save"));
    save->setShortcut(QKeySequence::Save);
    // Save writes to the report's own file name, so a report without one cannot be saved from
    // here. This is decided once, when the window is built.
    save->setEnabled(!m_report.FileName().isEmpty());
    addAction(save);
    connect(save, &QAction::triggered, this, &TReportDesigner::Save);
}

QWidget *TReportDesigner::BuildPage()
{
    auto *page = new QWidget(this);
    m_view = Named(new QGraphicsView(m_scene, page), "PageView");
    m_view->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // The rulers connect to the view's scroll bars in their constructor, so the view has to exist
    // by now. They take the top row and the left column, which leaves the corner cell empty.
    grid->addWidget(new TDesignerRuler(Qt::Horizontal, m_view, page), 0, 1);
    grid->addWidget(new TDesignerRuler(Qt::Vertical, m_view, page), 1, 0);
    grid->addWidget(m_view, 1, 1);
    // The page is paper: it and its rulers read left to right whatever the window's language.
    page->setLayoutDirection(Qt::LeftToRight);
    return page;
}

QWidget *TReportDesigner::BuildPanel()
{
    auto *panel = Named(new QWidget(this), "PropertyPanel");
    panel->setFixedWidth(300);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(BuildItemBox(panel));
    column->addWidget(BuildBandBox(panel));
    column->addStretch(1);
    // Connected only after both boxes are built, since the connections need the control pointers,
    // and after the spin boxes have their ranges, so that setting those up reports no change.
    ConnectItemBox();
    ConnectBandBox();
    return panel;
}

QWidget *TReportDesigner::BuildItemBox(QWidget *panel)
{
    auto *itemBox = Named(new QGroupBox(LangText(QStringLiteral("العنصر"), QStringLiteral("Item")), panel), "ItemBox");
    m_itemBox = itemBox;
    auto *form = new QFormLayout(itemBox);
    m_text = Named(new QLineEdit(itemBox), "edText");
    m_dataSet = Named(new QComboBox(itemBox), "cbDataSet");
    m_field = Named(new QComboBox(itemBox), "cbField");
    m_fontFamily = Named(new QFontComboBox(itemBox), "cbFontFamily");
    m_fontSize = NewSpin("sbFontSize", 1, 200, 1, itemBox);
    m_bold = Named(new QCheckBox(LangText(QStringLiteral("عريض"), QStringLiteral("Bold")), itemBox), "chkBold");
    m_italic = Named(new QCheckBox(LangText(QStringLiteral("مائل"), QStringLiteral("Italic")), itemBox), "chkItalic");
    m_align = Named(new QComboBox(itemBox), "cbAlign");
    // The entry's data is the Qt flag itself: ShowPanel finds the entry by it and ConnectItemBox
    // writes it to the item. The captions say start and end because AlignLeft is in the layout's
    // terms and lands on the right of a right-to-left page.
    m_align->addItem(LangText(QStringLiteral("البداية"), QStringLiteral("Start")), int(Qt::AlignLeft));
    m_align->addItem(LangText(QStringLiteral("الوسط"), QStringLiteral("Centre")), int(Qt::AlignHCenter));
    m_align->addItem(LangText(QStringLiteral("النهاية"), QStringLiteral("End")), int(Qt::AlignRight));
    m_valign = Named(new QComboBox(itemBox), "cbVAlign");
    m_valign->addItem(LangText(QStringLiteral("أعلى"), QStringLiteral("Top")), int(Qt::AlignTop));
    m_valign->addItem(LangText(QStringLiteral("الوسط"), QStringLiteral("Middle")), int(Qt::AlignVCenter));
    m_valign->addItem(LangText(QStringLiteral("أسفل"), QStringLiteral("Bottom")), int(Qt::AlignBottom));
    m_border = Named(
        new QCheckBox(LangText(QStringLiteral("إطار حول النص"), QStringLiteral("Frame around the text")), itemBox),
        "chkBorder");
    // A width of 0 still draws a line: the painter makes every item pen at least one device pixel
    // wide.
    m_penWidth = NewSpin("sbPenWidth", 0, 10, 0.1, itemBox);
    m_format = Named(new QLineEdit(itemBox), "edFormat");
    form->addRow(LangText(QStringLiteral("النص"), QStringLiteral("Text")), m_text);
    form->addRow(LangText(QStringLiteral("مجموعة البيانات"), QStringLiteral("Data set")), m_dataSet);
    form->addRow(LangText(QStringLiteral("الحقل"), QStringLiteral("Field")), m_field);
    form->addRow(LangText(QStringLiteral("الخط"), QStringLiteral("Font")), m_fontFamily);
    form->addRow(LangText(QStringLiteral("الحجم"), QStringLiteral("Size")), m_fontSize);
    auto *styles = new QHBoxLayout;
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    form->addRow(QString(), styles);
    form->addRow(LangText(QStringLiteral("المحاذاة"), QStringLiteral("Alignment")), m_align);
    form->addRow(LangText(QStringLiteral("المحاذاة الرأسية"), QStringLiteral("Vertical")), m_valign);
    form->addRow(QString(), m_border);
    form->addRow(LangText(QStringLiteral("سمك الخط (مم)"), QStringLiteral("Line width (mm)")), m_penWidth);
    form->addRow(LangText(QStringLiteral("تنسيق العرض"), QStringLiteral("Display format")), m_format);
    return itemBox;
}

// The current band's height and group field, and the layout's direction.
QWidget *TReportDesigner::BuildBandBox(QWidget *panel)
{
    // The band and page boxes are separate, so that ShowPanel can disable the band's controls when
    // no band is selected while the direction stays editable.
    auto *boxes = new QWidget(panel);
    auto *column = new QVBoxLayout(boxes);
    column->setContentsMargins(0, 0, 0, 0);
    auto *bandBox = Named(new QGroupBox(LangText(QStringLiteral("الشريط"), QStringLiteral("Band")), panel), "BandBox");
    m_bandBox = bandBox;
    auto *bandForm = new QFormLayout(bandBox);
    m_bandHeight = NewSpin("sbBandHeight", 0, 1000, 1, bandBox);
    m_groupField = Named(new QLineEdit(bandBox), "edGroupField");
    bandForm->addRow(LangText(QStringLiteral("الارتفاع (مم)"), QStringLiteral("Height (mm)")), m_bandHeight);
    bandForm->addRow(LangText(QStringLiteral("حقل المجموعة"), QStringLiteral("Group field")), m_groupField);

    auto *pageBox = Named(new QGroupBox(LangText(QStringLiteral("الصفحة"), QStringLiteral("Page")), panel), "PageBox");
    auto *pageForm = new QVBoxLayout(pageBox);
    m_rightToLeft = Named(
        new QCheckBox(LangText(QStringLiteral("من اليمين إلى اليسار"), QStringLiteral("Right to left")), pageBox),
        "chkRightToLeft");
    pageForm->addWidget(m_rightToLeft);

    // Adding a box to the column makes it a child of the returned widget, whatever parent it was
    // created with.
    column->addWidget(bandBox);
    column->addWidget(pageBox);
    return boxes;
}

// Each control changes its attribute of the selected item as one undoable step; filling the panel
// from the layout changes nothing.
void TReportDesigner::ConnectItemBox()
{
    // The edit runs before this call returns, and before the panel is refilled. The lambdas below
    // can therefore capture a slot's argument by reference or read the control directly.
    const auto item = [this](const QString &arabic, const QString &english, auto edit) {
        if (!m_showing)
            ChangeItem(LangText(arabic, english), edit);
    };
    // editingFinished also comes when the box merely loses the focus. Change drops an edit that
    // alters nothing, so that leaves no undo step.
    connect(m_text, &QLineEdit::editingFinished, this, [=, this] {
        item(QStringLiteral("تغيير النص"), QStringLiteral("Change text"),
             [this](TReportItem &i) { i.Text = m_text->text(); });
    });
    // Choosing a data set only offers its fields, with none chosen. The item itself changes when a
    // field is picked, in BindField.
    connect(m_dataSet, &QComboBox::activated, this, [this] { FillFields(m_dataSet->currentText(), QString()); });
    connect(m_field, &QComboBox::activated, this, &TReportDesigner::BindField);
    const QString fontArabic = QStringLiteral("تغيير الخط"), fontEnglish = QStringLiteral("Change font");
    // This signal, like valueChanged and toggled, is also sent when ShowPanel sets the control,
    // unlike activated, which comes from the user alone. The m_showing test in item is what tells
    // the two apart.
    connect(m_fontFamily, &QFontComboBox::currentFontChanged, this, [item, fontArabic, fontEnglish](const QFont &font) {
        item(fontArabic, fontEnglish, [&](TReportItem &i) { i.Font.Family = font.family(); });
    });
    connect(m_fontSize, &QDoubleSpinBox::valueChanged, this, [item, fontArabic, fontEnglish](double size) {
        item(fontArabic, fontEnglish, [&](TReportItem &i) { i.Font.Size = size; });
    });
    connect(m_bold, &QCheckBox::toggled, this, [item, fontArabic, fontEnglish](bool on) {
        item(fontArabic, fontEnglish, [&](TReportItem &i) { i.Font.Bold = on; });
    });
    connect(m_italic, &QCheckBox::toggled, this, [item, fontArabic, fontEnglish](bool on) {
        item(fontArabic, fontEnglish, [&](TReportItem &i) { i.Font.Italic = on; });
    });
    const QString alignArabic = QStringLiteral("تغيير المحاذاة"), alignEnglish = QStringLiteral("Change alignment");
    connect(m_align, &QComboBox::activated, this, [=, this] {
        item(alignArabic, alignEnglish, [this](TReportItem &i) {
            // Replaces the horizontal half and keeps the vertical one: left and middle becomes
            // right and middle when End is chosen.
            i.Alignment = (i.Alignment & Qt::AlignVertical_Mask) | Qt::Alignment(m_align->currentData().toInt());
        });
    });
    connect(m_valign, &QComboBox::activated, this, [=, this] {
        item(alignArabic, alignEnglish, [this](TReportItem &i) {
            i.Alignment = (i.Alignment & Qt::AlignHorizontal_Mask) | Qt::Alignment(m_valign->currentData().toInt());
        });
    });
    connect(m_border, &QCheckBox::toggled, this, [item](bool on) {
        item(QStringLiteral("تغيير الإطار"), QStringLiteral("Change frame"), [&](TReportItem &i) { i.Border = on; });
    });
    connect(m_penWidth, &QDoubleSpinBox::valueChanged, this, [item](double width) {
        item(QStringLiteral("تغيير الإطار"), QStringLiteral("Change frame"),
             [&](TReportItem &i) { i.PenWidth = width; });
    });
    connect(m_format, &QLineEdit::editingFinished, this, [=, this] {
        item(QStringLiteral("تغيير التنسيق"), QStringLiteral("Change format"),
             [this](TReportItem &i) { i.Format = m_format->text(); });
    });
}

void TReportDesigner::ConnectBandBox()
{
    // Without a band m_band is -1 and must not be used as an index. The selected item stays
    // selected after the change.
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [this](double height) {
        if (!m_showing && m_band >= 0)
            Change(
                LangText(QStringLiteral("تغيير ارتفاع الشريط"), QStringLiteral("Change band height")),
                [&](TReportLayout &l) { l.Bands[m_band].Height = height; }, m_band, m_item);
    });
    // The name is trimmed, so a box holding just spaces stores an empty field, which Save refuses
    // for a group header.
    connect(m_groupField, &QLineEdit::editingFinished, this, [this] {
        if (!m_showing && m_band >= 0)
            Change(
                LangText(QStringLiteral("تغيير حقل المجموعة"), QStringLiteral("Change group field")),
                [this](TReportLayout &l) { l.Bands[m_band].GroupField = m_groupField->text().trimmed(); }, m_band,
                m_item);
    });
    // The direction belongs to the whole layout, so this needs no selected band.
    connect(m_rightToLeft, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_showing)
            Change(
                LangText(QStringLiteral("تغيير الاتجاه"), QStringLiteral("Change direction")),
                [on](TReportLayout &l) { l.RightToLeft = on; }, m_band, m_item);
    });
}

// ---- Showing the layout ------------------------------------------------------------------------

void TReportDesigner::ApplyLayout(const TReportLayout &layout, int band, int item)
{
    // After construction this is the one place that assigns m_layout. Select and the constructor
    // pass m_layout itself, and assigning it to itself leaves it as it is.
    m_layout = layout;
    // An index outside the layout becomes -1, and an item counts only inside a valid band. With
    // two bands, band 2 gives no band and so no item either. The rest of the class relies on this
    // when it tests for >= 0 before indexing.
    m_band = band >= 0 && band < m_layout.Bands.size() ? band : -1;
    m_item = m_band >= 0 && item >= 0 && item < m_layout.Bands[m_band].Items.size() ? item : -1;
    m_scene->ShowLayout(m_layout, QFileInfo(m_report.FileName()).absolutePath(), m_band, m_item);
    ShowPanel();
    // The rulers repaint by themselves only when the view scrolls, so a changed page has to be
    // announced to them.
    for (QWidget *ruler : findChildren<TDesignerRuler *>())
        ruler->update();
}

// Shows the same layout with another selection; no command is pushed, so selecting is not an
// undoable step.
void TReportDesigner::Select(int band, int item)
{
    ApplyLayout(m_layout, band, item);
}

void TReportDesigner::ShowPanel()
{
    // From here to the end the controls are set from the layout. Without the flag their signals
    // would come back as edits, push commands and call this method again in the middle of its
    // work.
    m_showing = true;
    // Points into m_layout, which must therefore not be assigned until the method has finished.
    const TReportItem *item = m_item >= 0 ? &m_layout.Bands[m_band].Items[m_item] : nullptr;
    // With no item selected the disabled controls show a default item's values in the layout's
    // font, not those of the item selected before.
    TReportItem none;
    none.Font = m_layout.Font;
    const TReportItem &shown = item ? *item : none;
    const bool text = item && item->Kind == TReportItemKind::Text;
    const bool qr = item && item->Kind == TReportItemKind::QrCode;
    // A text counts as well, because the frame around it is drawn with the same pen.
    const bool pen = item && (text || item->Kind == TReportItemKind::Line || item->Kind == TReportItemKind::Frame);
    m_itemBox->setEnabled(item);
    m_text->setEnabled(item && (text || qr || item->Kind == TReportItemKind::Picture));
    m_text->setText(shown.Text);
    m_dataSet->setEnabled(text || qr);
    m_field->setEnabled(text || qr);
    m_dataSet->clear();
    // The blank first entry stands for no data set.
    m_dataSet->addItem(QString());
    m_dataSet->addItems(m_report.DataSetNames());
    // A data set the report does not offer is added to the list, so the item's binding stays
    // visible and is not silently shown as another.
    ShowChoice(m_dataSet, shown.DataSet);
    FillFields(shown.DataSet, shown.DataField);
    for (QWidget *widget : std::initializer_list<QWidget *>{m_fontFamily, m_fontSize, m_bold, m_italic, m_align,
                                                            m_valign, m_border, m_format})
        widget->setEnabled(text);
    m_penWidth->setEnabled(pen);
    m_fontFamily->setCurrentFont(QFont(shown.Font.Family));
    m_fontSize->setValue(shown.Font.Size);
    m_bold->setChecked(shown.Font.Bold);
    m_italic->setChecked(shown.Font.Italic);
    // An alignment that is not among the entries gives index -1, which leaves the box without a
    // choice; the item keeps its value.
    m_align->setCurrentIndex(m_align->findData(int(shown.Alignment & Qt::AlignHorizontal_Mask)));
    m_valign->setCurrentIndex(m_valign->findData(int(shown.Alignment & Qt::AlignVertical_Mask)));
    m_border->setChecked(shown.Border);
    m_penWidth->setValue(shown.PenWidth);
    m_format->setText(shown.Format);

    m_bandBox->setEnabled(m_band >= 0);
    m_bandHeight->setValue(m_band >= 0 ? m_layout.Bands[m_band].Height : 0);
    m_groupField->setText(m_band >= 0 ? m_layout.Bands[m_band].GroupField : QString());
    m_groupField->setEnabled(m_band >= 0 && m_layout.Bands[m_band].Kind == TReportBandKind::GroupHeader);
    m_rightToLeft->setChecked(m_layout.RightToLeft);
    m_actions.value(QStringLiteral("actDelete"))->setEnabled(item);
    m_actions.value(QStringLiteral("actRemoveBand"))->setEnabled(m_band >= 0);
    m_showing = false;
}

void TReportDesigner::FillFields(const QString &dataSet, const QString &field)
{
    // Called both from ShowPanel, where the flag is already set, and from the data set box, where
    // it is not. Restoring the old value keeps ShowPanel's protection in force for the controls it
    // fills afterwards.
    const bool showing = m_showing;
    m_showing = true;
    m_field->clear();
    m_field->addItem(QString());
    m_field->addItems(FieldNames(m_report.DataSet(dataSet)));
    ShowChoice(m_field, field);
    m_showing = showing;
}

// ---- Changes -----------------------------------------------------------------------------------

void TReportDesigner::Change(const QString &text, const std::function<void(TReportLayout &)> &edit, int band, int item)
{
    // The edit works on a copy, so m_layout stays untouched until the command is applied and
    // serves as the state to return to. The band and item arguments are the selection to show
    // after the change.
    TReportLayout after = m_layout;
    edit(after);
    // An edit that leaves the layout equal adds no undo step, and so does not discard the steps
    // that could be redone.
    if (after == m_layout)
        return;
    // push runs redo at once: when it returns, ApplyLayout has replaced m_layout and refilled the
    // panel. References into the old m_layout must not be used after this.
    m_undo->push(new TLayoutCommand(*this, text, {m_layout, m_band, m_item}, {after, band, item}));
}

// Narrows Change to the selected item and keeps it selected. Without a selected item it does
// nothing, so the panel's slots need not check.
void TReportDesigner::ChangeItem(const QString &text, const std::function<void(TReportItem &)> &edit)
{
    if (m_item < 0)
        return;
    const int band = m_band, item = m_item;
    Change(
        text, [&](TReportLayout &layout) { edit(layout.Bands[band].Items[item]); }, band, item);
}

void TReportDesigner::AddItem(TReportItemKind kind)
{
    if (m_layout.Bands.isEmpty()) {
        ShowMsg(LangText(QStringLiteral("أضف شريطاً أولاً"), QStringLiteral("Add a band first")));
        return;
    }
    // With no band selected the item goes into the first one, which exists because of the check
    // above.
    const int band = m_band >= 0 ? m_band : 0;
    const ItemKindInfo &info = ItemKinds()[int(kind)];
    TReportItem item;
    item.Kind = kind;
    item.Name = NewItemName(m_layout, QLatin1String(info.Prefix));
    item.Width = info.Size.width();
    item.Height = info.Size.height();
    // WriteReportLayout leaves out an item's font when it equals the layout's, so a new item
    // starts with that one.
    item.Font = m_layout.Font;
    // A new QR code shows a sample address until the design gives it its own text or field.
    if (kind == TReportItemKind::QrCode)
        item.Text = QStringLiteral("https://www.example.com");
    // The item is appended, so its index is the count before the change: in a band of three items
    // the new one is item 3, and it becomes the selection.
    Change(
        LangText(QStringLiteral("إضافة %1"), QStringLiteral("Add %1")).arg(LangText(info.Arabic, info.English)),
        [&](TReportLayout &layout) { layout.Bands[band].Items.append(item); }, band,
        int(m_layout.Bands[band].Items.size()));
}

void TReportDesigner::DeleteItem()
{
    if (m_item < 0)
        return;
    // The band stays selected afterwards, with no item.
    const int band = m_band, item = m_item;
    Change(
        LangText(QStringLiteral("حذف عنصر"), QStringLiteral("Delete item")),
        [&](TReportLayout &layout) { layout.Bands[band].Items.removeAt(item); }, band, -1);
}

void TReportDesigner::AddBand(TReportBandKind kind)
{
    // Bands stand in the order they print: after the last one of the same or an earlier kind.
    int at = 0;
    // With PageHeader, MasterData and PageFooter in the layout, a GroupFooter gets at = 2, between
    // the last two. When no band is of the same or an earlier kind, at stays 0 and the new band
    // becomes the first.
    for (int b = 0; b < m_layout.Bands.size(); ++b)
        if (int(m_layout.Bands[b].Kind) <= int(kind))
            at = b + 1;
    TReportBand band;
    band.Kind = kind;
    band.Height = 20;
    const QStringList fields = FieldNames(m_report.DataSet(m_report.MainDataSet()));
    // A group header starts with the main data set's first field when there is one, since Save
    // refuses a header without a field.
    if (kind == TReportBandKind::GroupHeader && !fields.isEmpty())
        band.GroupField = fields.first();
    Change(
        LangText(QStringLiteral("إضافة شريط"), QStringLiteral("Add band")),
        [&](TReportLayout &layout) { layout.Bands.insert(at, band); }, at, -1);
}

void TReportDesigner::RemoveBand()
{
    if (m_band < 0)
        return;
    const int band = m_band;
    // size - 2 is the last index once the band is gone. Of three bands, removing band 2 selects
    // band 1 and removing band 0 selects the one that moves up to 0; removing the only band gives
    // -1, no selection.
    Change(
        LangText(QStringLiteral("حذف الشريط"), QStringLiteral("Remove band")),
        [&](TReportLayout &layout) { layout.Bands.removeAt(band); }, qMin(band, int(m_layout.Bands.size()) - 2), -1);
}

void TReportDesigner::PlaceItem(int band, int item, const QRectF &place)
{
    // The signal is queued, so the layout may have changed since the drag was reported; indexes
    // that no longer fit are ignored.
    if (band >= m_layout.Bands.size() || item >= m_layout.Bands[band].Items.size())
        return;
    const TReportItem &old = m_layout.Bands[band].Items[item];
    // A QR item's size is its code's: only its place moves.
    const bool sized = old.Kind != TReportItemKind::QrCode;
    // Only chooses the caption of the undo step: a drag that changes both place and size is named
    // a resize.
    const bool resized = sized && (place.width() != old.Width || place.height() != old.Height);
    Change(
        resized ? LangText(QStringLiteral("تغيير الحجم"), QStringLiteral("Resize item"))
                : LangText(QStringLiteral("نقل عنصر"), QStringLiteral("Move item")),
        [&](TReportLayout &layout) {
            TReportItem &placed = layout.Bands[band].Items[item];
            placed.Left = place.x();
            placed.Top = place.y();
            if (sized) {
                placed.Width = place.width();
                placed.Height = place.height();
            }
        },
        band, item);
}

// A text bound to a field prints the field: its text becomes the field's placeholder. A QR item
// takes its payload from the field itself.
void TReportDesigner::BindField()
{
    if (m_showing)
        return;
    const QString dataSet = m_dataSet->currentText();
    const QString field = m_field->currentText();
    ChangeItem(LangText(QStringLiteral("ربط بحقل"), QStringLiteral("Bind to a field")), [&](TReportItem &item) {
        // Picking the blank field removes the binding, the data set's name included; a text item
        // keeps the text it had.
        item.DataSet = field.isEmpty() ? QString() : dataSet;
        item.DataField = field;
        // Data set Orders and field Total give [Orders."Total"]. Both names go in with one arg
        // call, so a % sign in the first is not taken for a place marker.
        if (item.Kind == TReportItemKind::Text && !field.isEmpty())
            item.Text = QStringLiteral("[%1.\"%2\"]").arg(dataSet, field);
    });
}

// ---- Saving, preview, closing ------------------------------------------------------------------

bool TReportDesigner::Save()
{
    // Checked before the file is opened, so a refused layout leaves the file and the report as
    // they were.
    for (const TReportBand &band : m_layout.Bands)
        if (band.Kind == TReportBandKind::GroupHeader && band.GroupField.isEmpty()) {
            ShowError(LangText(QStringLiteral("لرأس المجموعة حقل مجموعة لا بد منه"),
                               QStringLiteral("The group header needs a group field")));
            return false;
        }
    // QSaveFile writes to a temporary file and replaces the real one in commit, so a failure on
    // the way leaves the old layout file whole.
    QSaveFile file(m_report.FileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(WriteReportLayout(m_layout)) < 0 || !file.commit()) {
        ShowError(
            LangText(QStringLiteral("تعذر حفظ التصميم في %1: %2"), QStringLiteral("Cannot save the layout to %1: %2"))
                .arg(m_report.FileName(), file.errorString()));
        return false;
    }
    // Reached only when the file is written. The three steps belong together: the state to fall
    // back to, the report's layout and the stack's clean mark all have to mean the layout now in
    // the file.
    m_saved = m_layout;
    m_report.SetLayout(m_layout);
    m_undo->setClean();
    return true;
}

void TReportDesigner::Preview()
{
    // The report is given the unsaved layout in order to show it. m_saved is not touched, so
    // MayClose can still put the saved layout back.
    m_report.SetLayout(m_layout);
    if (!m_report.ShowPreview(this))
        ShowError(m_report.LastError());
}

bool TReportDesigner::MayClose()
{
    // The stack is clean when it stands at the last saved step, so undoing every change since then
    // also closes without a question.
    if (m_undo->isClean())
        return true;
    // When saving fails its false is returned, and the window stays open with the changes.
    if (SelectYes(
            LangText(QStringLiteral("حفظ التغييرات على التصميم؟"), QStringLiteral("Save the changes to the layout?")),
            true))
        return Save();
    // A preview may have given the report the changes that are now being dropped.
    m_report.SetLayout(m_saved);
    return true;
}

// QDialog calls reject for the Escape key and for the window's close button, so both ways out pass
// the question about unsaved changes.
void TReportDesigner::reject()
{
    if (MayClose())
        QDialog::reject();
}
