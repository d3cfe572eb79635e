#pragma once

// What a clerk does with a lease once it is saved, as part of the screen walk (ScreenTour.h), on
// the walk's lease editor (which stays open over the leases list it was added from):
//   - an adjustment of 497.50 made from the editor (Adjust clicked, 497.50 typed into the
//     credits, Save clicked): its print preview prints to a PDF file, whose text pdftotext reads
//     back; the amount in words must carry the hundredths ("... And 50/100", the Arabic
//     "... وخمسون هللةً") and the figure 497.50 must stand beside them;
//   - the value-added tax changed in General Setting (the side bar's entry; its percentage typed,
//     OK clicked): the lease editor comes back to the front, not the list made before it; then
//     Recalc Lease clicked: the editor's tax and totals and the list's row change without a
//     Refresh, and show what Refresh then reads from the server. The tax is set back the same way
//     (and the lease recalculated again) before the walk goes on;
//   - a damage added in the editor's Damages tab (the tab clicked, its Add, the description,
//     quantity and cost typed, Save, then Esc on the damage's editor): the lease editor comes
//     back to the front and its "Total All" shows the stored total without a Refresh;
//   - a double click on the lease's row in the list while its editor is open: no second editor
//     opens, the open one comes to the front.
//
// Lines (through the walk's Say):
//   "words <editor>/adjust ok"                     the PDF's amount in words carried 50/100
//   "front <editor>/settings" / "front <editor>/damage esc"
//                                                  the lease editor came back in front
//   "figures <editor>/<step> editor ok|list ok"    a screen showed the stored figures at once
//                                                  (<step>: recalc, recalc back, damage)
//   "one editor <editor>/double-click again"       the open editor came to the front, alone
// and "fault: " lines for what did not go. The PDF, and a PNG of its page when pdftoppm is
// there, are kept in VH_DRIVER_SHOTS when it is set.

#include <QString>

class QAbstractItemView;
class QMdiSubWindow;
class QWidget;
class TScreenTour;
class TTourRows;

class TTourLease
{
public:
    explicit TTourLease(TScreenTour &tour);

    // The steps above, on the lease editor that saved its lease (nothing for other editors).
    void Steps(QWidget *screen, const QString &editor);

private:
    void adjustment(QWidget *screen, const QString &label);
    // The tax percentage set in General Setting, then Recalc Lease: step names the lines.
    void recalc(QWidget *screen, const QString &label, const QString &percent, const QString &step);
    void damage(QWidget *screen, const QString &label);
    void secondOpen(QWidget *screen, const QString &label);

    // The lease editor's figures (tax, lease total, total of all) as it shows them.
    static QString editorFigures(QWidget *screen);
    // The "Total + Tax" cell of the lease's row in the leases list; empty when not shown.
    QString listFigure(const QString &leaseId) const;
    // Refresh clicked on the lease editor, and its figures then.
    QString refreshedFigures(QWidget *screen, const QString &label);
    // True when the lease editor (screen) is the active window of the area; a fault otherwise.
    bool editorInFront(QWidget *screen, const QString &label, const QString &after);
    QMdiSubWindow *leasesList() const;
    static QAbstractItemView *gridOf(QWidget *list);
    void say(const QString &line);
    void fault(const QString &text);

    TScreenTour &m_tour;
    TTourRows &m_rows;
};
