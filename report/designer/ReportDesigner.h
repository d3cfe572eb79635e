#pragma once

// The report designer ("Show Design"): a modal window over a report's layout. The page shows the
// bands and items as they print, with rulers and a grid; items are added, selected, dragged,
// resized and deleted there, and their text, data field, font, alignment, frame and display
// format set in the property panel beside it; bands are added and removed; every change can be
// undone and redone. Preview prints the layout with the data the report has bound, and Save
// writes the layout file the report was loaded from, which the report engine reads as it is.
//
// The report keeps the designer's layout after a preview or a save, so that a screen prints what
// was designed; closing with changes not saved asks whether to save them, and a layout not saved
// is taken back out of the report.

#include "report/ReportLayout.h"

#include <QDialog>
#include <QHash>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGraphicsView;
class QLineEdit;
class QMenu;
class QUndoStack;
class TReport;
class TReportDesignerScene;

class TReportDesigner : public QDialog
{
    Q_OBJECT

public:
    // Designs the report's layout; the report (with its data sets and variables) must outlive
    // the window.
    explicit TReportDesigner(TReport &report, QWidget *parent = nullptr);

    const TReportLayout &Layout() const { return m_layout; }
    QUndoStack *UndoStack() const { return m_undo; }
    TReportDesignerScene *Scene() const { return m_scene; }
    QGraphicsView *View() const { return m_view; }

    // The band and item the panel shows; -1 for none.
    int CurrentBand() const { return m_band; }
    int CurrentItem() const { return m_item; }
    void Select(int band, int item);

    // Writes the layout to the report's file; false (after saying why) when it cannot.
    bool Save();
    // Shows the report's preview of the layout, with the report's data.
    void Preview();

    // Closing (the close box, Esc): asks first when there are changes not saved.
    void reject() override;

    // Puts a layout in place with its selection; the undo commands' way in.
    void ApplyLayout(const TReportLayout &layout, int band, int item);

private:
    void BuildActions();
    QWidget *BuildToolbar();
    QWidget *BuildPage();
    QWidget *BuildPanel();
    QWidget *BuildItemBox(QWidget *panel);
    QWidget *BuildBandBox(QWidget *panel);
    void ConnectItemBox();
    void ConnectBandBox();
    void ShowPanel();
    void FillFields(const QString &dataSet, const QString &field);

    // One undoable change: edit runs on a copy of the layout, and nothing is recorded when the
    // copy comes out unchanged. The selection after it is (band, item).
    void Change(const QString &text, const std::function<void(TReportLayout &)> &edit, int band, int item);
    void ChangeItem(const QString &text, const std::function<void(TReportItem &)> &edit);
    void AddItem(TReportItemKind kind);
    void DeleteItem();
    void AddBand(TReportBandKind kind);
    void RemoveBand();
    void PlaceItem(int band, int item, const QRectF &place);
    void BindField();
    // True when the window may close: nothing unsaved, or the user saved or dropped it.
    bool MayClose();

    TReport &m_report;
    TReportLayout m_layout;
    TReportLayout m_saved;
    int m_band = -1;
    int m_item = -1;
    bool m_showing = false; // the panel is being filled from the layout: its signals are not edits

    QUndoStack *m_undo;
    TReportDesignerScene *m_scene;
    QGraphicsView *m_view = nullptr;
    QHash<QString, QAction *> m_actions;
    QMenu *m_bandMenu = nullptr;

    QWidget *m_itemBox = nullptr;
    QWidget *m_bandBox = nullptr;
    QLineEdit *m_text = nullptr;
    QComboBox *m_dataSet = nullptr;
    QComboBox *m_field = nullptr;
    QFontComboBox *m_fontFamily = nullptr;
    QDoubleSpinBox *m_fontSize = nullptr;
    QCheckBox *m_bold = nullptr;
    QCheckBox *m_italic = nullptr;
    QComboBox *m_align = nullptr;
    QComboBox *m_valign = nullptr;
    QCheckBox *m_border = nullptr;
    QDoubleSpinBox *m_penWidth = nullptr;
    QLineEdit *m_format = nullptr;
    QDoubleSpinBox *m_bandHeight = nullptr;
    QLineEdit *m_groupField = nullptr;
    QCheckBox *m_rightToLeft = nullptr;
};
