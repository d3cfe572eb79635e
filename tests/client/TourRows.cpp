/*
 * Makes the rows a walk through the screens depends on, by mouse and key events on the widgets
 * themselves, and then fills the editors that refer to them. Make has to run before Fill: the
 * codes read back from the saved editors, and the new user's name, are what pickRow later looks
 * for in the pick lists. Receipts and AfterSaved check money, comparing the balances a screen
 * shows now with those kept in members from an earlier step. Failures become fault lines and the
 * walk goes on, so one failed row can bring further faults in the steps that need it.
 */
#include "TourRows.h"

#include "ScreenTour.h"
#include "XServerKeys.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <optional>

namespace {

// The same object name serves in each field that has such a button, so it is searched for below
// the field's own widget, not on the whole screen.
const QString kEditButton = QStringLiteral("EditButton");
// The administrator the walk logs in as (the driver types the name when none is remembered).
const QString kAdministrator = QStringLiteral("Admin");
const QString kPassword = QStringLiteral("Walk-2027");
// The X key symbol of Escape.
const unsigned long kXEscape = 0xff1b;
// What the walk's transfers move, in hundredths.
const qint64 kTransferHundredths = 2500;

// A shown amount ("1,000.50", or "1,000.50 Debitor" with its balance word) in hundredths; none
// for a text in another form.
std::optional<qint64> Hundredths(const QString &shown)
{
    // Thousands must be grouped and two decimals present: "1,000.50" matches, "1000.50" and "12.5"
    // do not. One word may follow after a space.
    static const QRegularExpression form(QStringLiteral(R"(^(-?)(\d{1,3}(?:,\d{3})*)\.(\d{2})(?: \S+)?$)"));
    const QRegularExpressionMatch match = form.match(shown.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    // Whole hundredths keep the later comparisons exact: "1,000.50" gives 1000 * 100 + 50 =
    // 100050. The sign is applied to the sum, since "-0.50" would lose it if it were read with the
    // whole part, which is 0.
    const qint64 value = match.captured(2).remove(u',').toLongLong() * 100 + match.captured(3).toLongLong();
    return match.captured(1).isEmpty() ? value : -value;
}

QWidget *VisibleWidget(const QString &name)
{
    // Searches all widgets of the application because a voucher can be a frame in the main
    // window's area or a window of its own.
    for (QWidget *widget : QApplication::allWidgets()) {
        if (widget->objectName() == name && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// The row of the view whose cell in the column (any column for -1) shows the text; the first
// row for an empty text; -1 for none.
int RowShowing(const QAbstractItemView *view, int column, const QString &text)
{
    const QAbstractItemModel *model = view->model();
    if (!model || model->rowCount() == 0)
        return -1;
    // Comes after the check for an empty model, so "first row" is not promised where there is
    // none; a caller polling with an empty text waits for any row at all.
    if (text.isEmpty())
        return 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int c = 0; c < model->columnCount(); ++c) {
            // The trimmed text must match in full. Naming a column keeps a code such as 3 from
            // matching a 3 shown elsewhere in another row; user names are sought with -1, in
            // whatever column they appear.
            if ((column < 0 || c == column) && model->index(row, c).data().toString().trimmed() == text)
                return row;
        }
    }
    return -1;
}

} // namespace

TTourRows::TTourRows(TScreenTour &tour) : m_tour(tour)
{}

QLineEdit *TTourRows::editOf(QWidget *screen, const QString &name)
{
    // The name may belong to the line edit itself or to a field that holds one beside its button;
    // in the second case the first line edit inside is taken. A null screen or an unknown name
    // gives null, which callers must test.
    QWidget *widget = screen ? screen->findChild<QWidget *>(name) : nullptr;
    if (!widget)
        return nullptr;
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit;
    return widget->findChild<QLineEdit *>();
}

void TTourRows::say(const QString &line)
{
    m_tour.m_say(line);
}

void TTourRows::fault(const QString &text)
{
    m_tour.fault(text);
}

void TTourRows::Make()
{
    // The tag goes into the names typed below, so walks in the two layout directions make
    // different rows: "Cedar ar" and "Cedar en", "Clerkar" and "Clerken".
    m_tag = m_tour.m_main->layoutDirection() == Qt::RightToLeft ? QStringLiteral("ar") : QStringLiteral("en");
    // The estate must come before the unit, which is made by picking the estate's code.
    makeEstate();
    makeUnit();
    makeTenant();
    makeUser();
    makeDeposit(QStringLiteral("mCashbook"), QStringLiteral("TCashDeposit"), QStringLiteral("xCredits"));
    makeDeposit(QStringLiteral("mCashInsurancebook"), QStringLiteral("TCashInsuranceDeposit"),
                QStringLiteral("xCredits"));
}

// False stands both for an editor that has no filling here and for a filling that broke off, so
// the result alone does not tell the two apart.
bool TTourRows::Fill(QWidget *screen, const QString &editor)
{
    if (editor == QLatin1String("mLeases/btnAdd"))
        return fillLease(screen, editor);
    if (editor == QLatin1String("mDamages/btnAdd"))
        return fillCharge(screen, editor, true);
    if (editor == QLatin1String("mMaintenance/btnAdd"))
        return fillCharge(screen, editor, false);
    if (editor == QLatin1String("mCashTransfer/btnNew") || editor == QLatin1String("mCashInsuranceTransfer/btnNew"))
        return fillTransfer(screen, editor);
    return false;
}

void TTourRows::Receipts(QWidget *screen, const QString &editor)
{
    if (editor != QLatin1String("mLeases/btnAdd"))
        return;
    // The first two ways press the key at the X server, so its release and repeats go to whichever
    // window has the focus by then; the third sends the events straight to the preview's window.
    const struct
    {
        const char *name;
        std::function<void(QWidget *)> escape;
    } ways[] = {
        {"key", [](QWidget *) { PressXServerKey(kXEscape, 80); }},
        {"held key", [](QWidget *) { PressXServerKey(kXEscape, 1000); }},
        {"key event", [](QWidget *preview) { QTest::keyClick(preview->windowHandle(), Qt::Key_Escape); }},
    };
    // An Esc that went too far may have destroyed the lease editor; the remaining ways are then
    // skipped, as they need its Collect button.
    QPointer<QWidget> guard(screen);
    for (const auto &way : ways) {
        if (guard)
            receipt(screen, editor + QStringLiteral("/receipt ") + QLatin1String(way.name), way.escape);
    }
}

void TTourRows::receipt(QWidget *screen, const QString &label, const std::function<void(QWidget *)> &escape)
{
    // An editor embedded in the main window is watched through its parent, the frame that closes
    // with it; an editor with a window of its own is watched directly.
    QPointer<QWidget> editor = screen->window() == m_tour.m_main ? screen->parentWidget() : screen;
    QPointer<QWidget> voucher;
    QPointer<QWidget> preview; // gone with the printout
    bool previewed = false;
    QStringList closed; // the windows the Esc closed
    // Two dialogs are nested here: Collect opens the voucher, and the voucher's Save, pressed from
    // within the first answer, opens the preview. The lambdas share the locals above, which have
    // to outlive both calls.
    m_tour.answerDialog([&] { click(screen, QStringLiteral("btnCollect"), label); }, label,
                        [&](QWidget *dialog) {
                            voucher = dialog;
                            // The balances are read before an amount is typed, so they show the
                            // state the previous receipt left.
                            collected(dialog, label);
                            if (!typeInto(dialog, QStringLiteral("xCredits"), QStringLiteral("100"), label)) {
                                dialog->close();
                                return;
                            }
                            m_tour.answerDialog(
                                [&] { click(dialog, QStringLiteral("btnSave"), label); },
                                label + QStringLiteral("/btnSave"),
                                [&](QWidget *shown) {
                                    preview = shown;
                                    previewed = true;
                                    m_tour.frameInside(shown, label + QStringLiteral("/preview"));
                                    ActivateWindowOf(shown);
                                    escape(shown);
                                    // The release, and any repeat, reach the windows behind.
                                    SpinUntil([&preview] { return !preview || !preview->isVisible(); }, kTourWaitMs);
                                    AwaitWindowSystem();
                                    for (const auto &[window, name] :
                                         {std::pair{&preview, "the preview"}, std::pair{&voucher, "the voucher"},
                                          std::pair{&editor, "the lease editor"}}) {
                                        // Destroyed and merely hidden both count as closed. The
                                        // check waits for the window system first, since a late
                                        // release or repeat is just what could close a second
                                        // window.
                                        if (!*window || !(*window)->isVisible())
                                            closed << QLatin1String(name);
                                    }
                                    // Closed by code only after the list was taken, so this does
                                    // not count as the Esc's work. The voucher's Save cannot be
                                    // finished with while the preview is still up.
                                    if (preview && preview->isVisible())
                                        preview->close();
                                });
                        });
    // The voucher printed and closed; whatever the key left to the windows behind has arrived.
    AwaitWindowSystem();
    // The lease editor is looked at again because a key event may reach it only after the voucher
    // has gone; the contains test keeps it from being listed twice.
    if ((!editor || !editor->isVisible()) && !closed.contains(QStringLiteral("the lease editor")))
        closed << QStringLiteral("the lease editor");
    // Success is exactly one entry, the preview. An empty list, where the Esc closed nothing, is
    // as much a fault as a list with the voucher in it.
    if (!previewed)
        fault(QStringLiteral("%1: the voucher's Save opened no print preview").arg(label));
    else if (closed == QStringList{QStringLiteral("the preview")})
        say(QStringLiteral("one esc ") + label);
    else
        fault(
            QStringLiteral("%1: one Esc on the print preview closed %2").arg(label, closed.join(QStringLiteral(", "))));
    if (voucher && voucher->isVisible())
        fault(QStringLiteral("%1: the voucher stays open after its printout").arg(label));
}

// Controls that are not line edits are read through their "caption" property. A missing control or
// property gives an empty text, which collected uses as the sign that the figures have not come
// yet.
QString TTourRows::shownText(QWidget *screen, const QString &name)
{
    QWidget *control = screen->findChild<QWidget *>(name);
    if (const auto *edit = qobject_cast<QLineEdit *>(control))
        return edit->text().trimmed();
    return control ? control->property("caption").toString().trimmed() : QString();
}

void TTourRows::collected(QWidget *dialog, const QString &label)
{
    // Once its figures came from the server.
    SpinUntil([&] { return !shownText(dialog, QStringLiteral("xLease_dues")).isEmpty(); }, kTourWaitMs);
    // The wait above watches xLease_dues alone; the pause leaves time for the tenant's balance as
    // well.
    QTest::qWait(100);
    const QString lease = shownText(dialog, QStringLiteral("xLease_dues"));
    const QString tenant = shownText(dialog, QStringLiteral("xTenantBalance"));
    say(QStringLiteral("collect %1 lease %2 tenant %3").arg(label, lease, tenant));
    // The stored balance is empty only until a first one has been read, so normally the screen is
    // handed over in the first round and not again in the later ones.
    if (m_tour.OnScreen && m_leaseBalance.isEmpty())
        m_tour.OnScreen(dialog, label + QStringLiteral("/collect"));
    const std::optional<qint64> now = Hundredths(lease);
    const std::optional<qint64> before = Hundredths(m_leaseBalance);
    // Nothing to compare with in the first round. After that the balance must have dropped by
    // 10000 hundredths, the 100 typed in receipt: "12,000.00" (1200000) has to be followed by
    // "11,900.00" (1190000). The two amounts must be changed together.
    if (!m_leaseBalance.isEmpty()) {
        if (now && before && *now == *before - 10000)
            say(QStringLiteral("collect adds up ") + label);
        else
            fault(QStringLiteral("%1: the Collect after one of 100.00 shows the lease balance \"%2\", the one before "
                                 "\"%3\"")
                      .arg(label, lease, m_leaseBalance));
    }
    // Replaced even after a mismatch, so each round is measured against the one just before it and
    // a single wrong figure does not spoil the later checks.
    m_leaseBalance = lease;
}

void TTourRows::readTransferBalances(QWidget *dialog, QString &from, QString &to)
{
    // The balances belong to the users picked just before; the pause lets them be filled in.
    QTest::qWait(100);
    from = shownText(dialog, QStringLiteral("xCurCashAmountFrom"));
    to = shownText(dialog, QStringLiteral("xCurCashAmountTo"));
}

void TTourRows::AfterSaved(QWidget *list, const QString &editor)
{
    if (editor != QLatin1String("mCashTransfer/btnNew") && editor != QLatin1String("mCashInsuranceTransfer/btnNew"))
        return;
    const QString label = editor + QStringLiteral("/again");
    QString from;
    QString to;
    // Opens a fresh transfer and picks the same two users only to read their balances. No amount
    // is typed and nothing is saved, so the check itself moves no money.
    m_tour.answerDialog([&] { click(list, QStringLiteral("btnNew"), label); }, label,
                        [&](QWidget *dialog) {
                            QPointer<QWidget> guard(dialog);
                            if (pickRow(dialog, QStringLiteral("xUser_ID_From"), -1, kAdministrator, label)
                                && pickRow(dialog, QStringLiteral("xUser_ID_To"), -1, m_user, label) && guard) {
                                readTransferBalances(dialog, from, to);
                                say(QStringLiteral("transfer %1 from %2 to %3").arg(label, from, to));
                                if (m_tour.OnScreen)
                                    m_tour.OnScreen(dialog, label);
                            }
                            // The guard is tested twice because click can itself destroy the
                            // dialog; close is the fallback for a dialog without a visible
                            // btnClose.
                            if (guard && !click(dialog, QStringLiteral("btnClose"), label) && guard)
                                dialog->close();
                        });
    const std::optional<qint64> fromBefore = Hundredths(m_transferFrom);
    const std::optional<qint64> toBefore = Hundredths(m_transferTo);
    const std::optional<qint64> fromAfter = Hundredths(from);
    const std::optional<qint64> toAfter = Hundredths(to);
    // Both sides must move by the same 2500 hundredths: from "1,000.50" to "975.50" is 100050 to
    // 97550, and from "0.00" to "25.00" is 0 to 2500. If a pick failed or a figure is in another
    // form, one of the optionals is empty and the result is a fault.
    if (fromBefore && toBefore && fromAfter && toAfter && *fromAfter == *fromBefore - kTransferHundredths
        && *toAfter == *toBefore + kTransferHundredths)
        say(QStringLiteral("transfer adds up ") + editor);
    else
        fault(QStringLiteral("%1: after a transfer of 25.00 the balances show \"%2\" and \"%3\", before it \"%4\" "
                             "and \"%5\"")
                  .arg(editor, from, to, m_transferFrom, m_transferTo));
}

QMdiSubWindow *TTourRows::openScreen(const QString &entry)
{
    // Searching the groups by entry name spares callers the group's number. Both ways of returning
    // null have written a fault, so callers just return.
    const int groups = int(m_tour.groupButtons().size());
    for (int group = 0; group < groups; ++group) {
        if (m_tour.entryNames(group).contains(entry)) {
            QMdiSubWindow *window = m_tour.openEntry(group, entry);
            if (!window)
                fault(QStringLiteral("%1 opened no screen").arg(entry));
            return window;
        }
    }
    fault(QStringLiteral("no side-bar entry %1").arg(entry));
    return nullptr;
}

QString TTourRows::makeRow(const QString &entry, const QString &row, const std::function<bool(QWidget *)> &fill,
                           const QString &keyEdit)
{
    QPointer<QMdiSubWindow> list = openScreen(entry);
    if (!list)
        return QString();
    const QString label = QStringLiteral("rows/") + row;
    QString key;
    QAbstractButton *add = TScreenTour::visibleButton(list->widget(), QStringLiteral("btnAdd"));
    QPointer<QMdiSubWindow> editor = add ? m_tour.press(add, label, kTourWaitMs) : nullptr;
    if (editor) {
        QWidget *screen = editor->widget();
        // The key is read only after a successful save, and from the editor's current widget, with
        // the QPointer tested again because saving can close the window.
        if (fill(screen) && m_tour.save(editor, screen, label) && editor) {
            if (QLineEdit *shown = editOf(editor->widget(), keyEdit))
                key = shown->text().trimmed();
        }
        if (editor)
            m_tour.closeWithEsc(editor, label);
    } else {
        fault(QStringLiteral("%1: the list's Add opened no editor").arg(label));
    }
    // The editor is closed first, then the list it was opened from, so the next row starts without
    // these windows.
    if (list)
        m_tour.closeWithEsc(list, entry);
    // An empty edit and "0" both mean that no code was given, whether the filling, the save or the
    // opening of the editor failed.
    if (key.isEmpty() || key == QLatin1String("0"))
        fault(QStringLiteral("%1 was not made").arg(label));
    else
        say(QStringLiteral("made %1 %2").arg(row, key));
    return key;
}

void TTourRows::makeEstate()
{
    m_estate = makeRow(
        QStringLiteral("mSetupEstates"), QStringLiteral("estate"),
        [this](QWidget *screen) {
            return typeInto(screen, QStringLiteral("edSection"), QStringLiteral("Cedar ") + m_tag,
                            QStringLiteral("rows/estate"))
                && typeInto(screen, QStringLiteral("edAddress"), QStringLiteral("1 Harbour Road"),
                            QStringLiteral("rows/estate"));
        },
        QStringLiteral("edEstateId"));
}

void TTourRows::makeUnit()
{
    // No fault of its own: makeEstate has already reported why there is no code.
    if (m_estate.isEmpty())
        return;
    const QString label = QStringLiteral("rows/unit");
    // The lease's unit list offers the units whose status is 2 (empty): a new unit starts so, its
    // status left as the editor gives it (the lease editor then leases it).
    m_unit = makeRow(
        QStringLiteral("mSetupUnits"), QStringLiteral("unit"),
        [this, label](QWidget *screen) {
            // Read before anything is typed, as it is the initial status that matters. A wrong one
            // is reported but does not stop the filling.
            const QLineEdit *status = editOf(screen, QStringLiteral("EStatus"));
            if (status && status->text() == QLatin1String("2"))
                say(QStringLiteral("new unit empty"));
            else
                fault(QStringLiteral("%1: a new unit's status shows \"%2\", not 2 (empty)")
                          .arg(label, status ? status->text() : QString()));
            return pickRow(screen, QStringLiteral("EEstateId"), 0, m_estate, label)
                && typeInto(screen, QStringLiteral("ERentPrice"), QStringLiteral("12000"), label)
                && typeInto(screen, QStringLiteral("EFloorId"), QStringLiteral("3"), label);
        },
        QStringLiteral("EUnitId"));
}

void TTourRows::makeTenant()
{
    const QString label = QStringLiteral("rows/tenant");
    m_tenant = makeRow(
        QStringLiteral("mSetupTenants"), QStringLiteral("tenant"),
        [this, label](QWidget *screen) {
            const QString name = QStringLiteral("Walker ") + m_tag;
            return typeInto(screen, QStringLiteral("EName_a"), name, label)
                && typeInto(screen, QStringLiteral("EName_e"), name, label);
        },
        QStringLiteral("ETenant_id"));
}

// The users screen: the first group clicked in the tree, Task pressed, "Add user" clicked in
// its menu, and the new user's name and password typed into the user's window, then OK.
void TTourRows::makeUser()
{
    const QString label = QStringLiteral("rows/user");
    QPointer<QMdiSubWindow> screen = openScreen(QStringLiteral("mSecurity"));
    if (!screen)
        return;
    const QString name = QStringLiteral("Clerk") + m_tag;
    bool saved = false;
    auto *tree = screen->widget()->findChild<QAbstractItemView *>(QStringLiteral("Tree"));
    auto *menu = screen->widget()->findChild<QMenu *>(QStringLiteral("CommandMenu"));
    QAction *add = menu ? menu->findChild<QAction *>(QStringLiteral("mAddUser")) : nullptr;
    if (!tree || !tree->model() || tree->model()->rowCount() == 0 || !add) {
        fault(QStringLiteral("%1: the users screen has no group to add to").arg(label));
    } else {
        const QRect group = tree->visualRect(tree->model()->index(0, 0));
        // The click makes the first group current before the menu is used, as the new user is
        // added to the group chosen in the tree.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, group.center());
        if (click(screen->widget(), QStringLiteral("btnTask"), label)
            && SpinUntil([menu] { return menu->isVisible(); }, kTourWaitMs)) {
            // The menu item is clicked at its own rectangle, not triggered, so the menu takes the
            // path it takes for a person. The QPointer covers a menu destroyed before the click is
            // made.
            QPointer<QMenu> shown(menu);
            m_tour.answerDialog(
                [shown, add] {
                    if (shown)
                        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, shown->actionGeometry(add).center());
                },
                label,
                [&](QWidget *dialog) {
                    // The window going away after OK is taken as the proof of the save; if it
                    // stays until the limit, saved remains false and the user is reported as not
                    // made.
                    QPointer<QWidget> guard(dialog);
                    if (typeInto(dialog, QStringLiteral("EUserName"), name, label)
                        && typeInto(dialog, QStringLiteral("EPassword"), kPassword, label)
                        && typeInto(dialog, QStringLiteral("EConfirm"), kPassword, label)
                        && click(dialog, QStringLiteral("BtnOk"), label))
                        saved = SpinUntil([&guard] { return !guard || !guard->isVisible(); }, kTourWaitMs);
                });
        } else {
            fault(QStringLiteral("%1: Task showed no menu").arg(label));
        }
    }
    if (screen)
        m_tour.closeWithEsc(screen, QStringLiteral("mSecurity"));
    if (saved) {
        // Set only after the save, because the transfers look for this name in their user lists.
        m_user = name;
        say(QStringLiteral("made user ") + name);
    } else {
        fault(QStringLiteral("%1 was not made").arg(label));
    }
}

// The book's Deposit opens the voucher's window; an amount typed and saved, the voucher is
// printed (the driver closes the preview) and its window closes.
void TTourRows::makeDeposit(const QString &entry, const QString &voucherForm, const QString &amountEdit)
{
    const QString label = QStringLiteral("rows/deposit ") + entry;
    QPointer<QMdiSubWindow> book = openScreen(entry);
    if (!book)
        return;
    bool saved = false;
    if (click(book->widget(), QStringLiteral("btnDeposit"), label)) {
        QPointer<QWidget> voucher;
        // The voucher is awaited by its form's object name, since the click gives no handle to the
        // window it opens.
        SpinUntil([&] { return (voucher = VisibleWidget(voucherForm)) != nullptr; }, kTourWaitMs);
        if (!voucher) {
            fault(QStringLiteral("%1: Deposit opened no voucher").arg(label));
        } else if (typeInto(voucher, amountEdit, QStringLiteral("1000.50"), label)
                   && click(voucher, QStringLiteral("btnSave"), label)) {
            // A saved voucher closes itself, so its disappearance is the sign of success.
            saved = SpinUntil([&voucher] { return !voucher || !voucher->isVisible(); }, kTourWaitMs);
        }
        // A voucher still up was not saved. It is removed here so that the Esc below is meant for
        // the book and not for it.
        if (voucher && voucher->isVisible()) {
            // Its own window: a frame in the main window's area, or a window of its own.
            auto *frame = qobject_cast<QMdiSubWindow *>(voucher->parentWidget());
            (frame ? static_cast<QWidget *>(frame) : voucher.data())->close();
            SpinUntil([&voucher] { return !voucher || !voucher->isVisible(); }, kTourWaitMs);
        }
    }
    if (book)
        m_tour.closeWithEsc(book, entry);
    if (saved)
        say(QStringLiteral("made deposit ") + entry);
    else
        fault(QStringLiteral("%1 was not made").arg(label));
}

bool TTourRows::fillLease(QWidget *screen, const QString &editor)
{
    QPointer<QWidget> guard(screen);
    // The steps run in this order and stop at the first that fails. The start date is picked
    // before the period is typed, because the period gives the end date from the start.
    const bool filled = pickRow(screen, QStringLiteral("EEstate_id"), 0, m_estate, editor)
        && pickRow(screen, QStringLiteral("EUnit_id"), 0, m_unit, editor)
        && pickRow(screen, QStringLiteral("ETenant_id"), 0, m_tenant, editor)
        && pickToday(screen, QStringLiteral("ETrans_date"), editor)
        && pickToday(screen, QStringLiteral("EPayDate"), editor)
        && pickToday(screen, QStringLiteral("EDate_in"), editor)
        && typeInto(screen, QStringLiteral("ELease_Period"), QStringLiteral("12"), editor)
        && typeInto(screen, QStringLiteral("ERental_Val"), QStringLiteral("12000"), editor)
        && typeInto(screen, QStringLiteral("EIns_Val"), QStringLiteral("1000"), editor);
    // The guard catches an editor destroyed while the last steps ran, so true also promises that
    // the screen still exists.
    if (!filled || !guard)
        return false;
    say(QStringLiteral("filled ") + editor);
    return true;
}

bool TTourRows::fillCharge(QWidget *screen, const QString &editor, bool damage)
{
    QPointer<QWidget> guard(screen);
    // The unit's lease is the one the walk's lease editor saved on it.
    bool filled = pickRow(screen, QStringLiteral("EUnitId"), 0, m_unit, editor)
        && pickRow(screen, QStringLiteral("ELeaseId"), 0, QString(), editor)
        && typeInto(screen, QStringLiteral("EDescriptionA"),
                    damage ? QStringLiteral("Broken window") : QStringLiteral("Paint the hall"), editor);
    // Only the damages editor gets this second description. Testing filled first keeps typing from
    // going on after a failed step.
    if (filled && damage)
        filled = typeInto(screen, QStringLiteral("EDescriptionE"), QStringLiteral("Broken window"), editor);
    filled = filled && typeInto(screen, QStringLiteral("EQty"), QStringLiteral("1"), editor)
        && typeInto(screen, QStringLiteral("ECost"), QStringLiteral("150"), editor);
    if (!filled || !guard)
        return false;
    say(QStringLiteral("filled ") + editor);
    return true;
}

bool TTourRows::fillTransfer(QWidget *screen, const QString &editor)
{
    QPointer<QWidget> guard(screen);
    const bool filled = pickRow(screen, QStringLiteral("xUser_ID_From"), -1, kAdministrator, editor)
        && pickRow(screen, QStringLiteral("xUser_ID_To"), -1, m_user, editor)
        && typeInto(screen, QStringLiteral("xAmount"), QStringLiteral("25"), editor);
    if (!filled || !guard)
        return false;
    // Read before the walk saves the transfer; AfterSaved compares its own reading with these. The
    // 25 typed above is kTransferHundredths in another form, and the two must agree.
    readTransferBalances(screen, m_transferFrom, m_transferTo);
    say(QStringLiteral("transfer %1 from %2 to %3").arg(editor, m_transferFrom, m_transferTo));
    say(QStringLiteral("filled ") + editor);
    return true;
}

bool TTourRows::typeInto(QWidget *screen, const QString &name, const QString &text, const QString &label, bool leave)
{
    QPointer<QLineEdit> edit = editOf(screen, name);
    // An edit a person could not type into is a fault here, because key events sent to it would
    // change nothing and the mismatch would be harder to explain.
    if (!edit || !edit->isVisible() || !edit->isEnabled() || edit->isReadOnly()) {
        fault(QStringLiteral("%1: no edit %2 to type into").arg(label, name));
        return false;
    }
    ActivateWindowOf(edit);
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, edit->rect().center());
    // Home and Shift+End select what the edit holds (a number edit takes Ctrl+A from a real
    // keyboard, whose text is a control character, but QTest sends it with the text "a").
    QTest::keyClick(edit, Qt::Key_Home);
    // With the old text selected, the first character typed replaces it. An empty text types
    // nothing, so there the selection has to be deleted explicitly.
    QTest::keyClick(edit, Qt::Key_End, Qt::ShiftModifier);
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
    if (!edit)
        return false;
    // Read before Tab, because leaving a field can reformat its text, as from "1000.50" to
    // "1,000.50", and the comparison below is exact.
    const QString shown = edit->text();
    if (leave)
        QTest::keyClick(edit, Qt::Key_Tab);
    if (shown != text) {
        fault(QStringLiteral("%1/%2 shows \"%3\" after \"%4\" was typed over it").arg(label, name, shown, text));
        return false;
    }
    return true;
}

bool TTourRows::pressFieldButton(QWidget *screen, const QString &name, const QString &pick,
                                 const std::function<void(QWidget *)> &answer)
{
    QWidget *holder = screen ? screen->findChild<QWidget *>(name) : nullptr;
    // The button is looked up inside the field, and held weakly since it is clicked later, from
    // within answerDialog.
    QPointer<QAbstractButton> button = holder ? holder->findChild<QAbstractButton *>(kEditButton) : nullptr;
    if (!button || !button->isVisible() || !button->isEnabled()) {
        fault(QStringLiteral("%1: no button to press").arg(pick));
        return false;
    }
    m_tour.answerDialog(
        [button] {
            if (button)
                QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
        },
        pick, answer);
    // True means that the button was there to press, not that a dialog came or was answered.
    // Callers keep a flag of their own, set inside the answer.
    return true;
}

bool TTourRows::pickRow(QWidget *screen, const QString &name, int column, const QString &text, const QString &label)
{
    QPointer<QLineEdit> edit = editOf(screen, name);
    const QString pick = label + u'/' + name;
    if (!edit) {
        fault(QStringLiteral("%1: no edit").arg(pick));
        return false;
    }
    bool taken = false;
    pressFieldButton(screen, name, pick, [&](QWidget *dialog) {
        auto *view = dialog->findChild<QAbstractItemView *>();
        // The list may be filled after it opens, so the row is polled for; without a view it stays
        // -1 and ends in the fault below.
        int row = -1;
        if (view)
            SpinUntil([&] { return (row = RowShowing(view, column, text)) >= 0; }, kTourWaitMs);
        ActivateWindowOf(dialog);
        if (row < 0) {
            fault(QStringLiteral("%1: the list has no row showing \"%2\"").arg(pick, text));
            // The list is dismissed even when the row is missing, since it would otherwise stay
            // open over the editor.
            QTest::keyClick(dialog->windowHandle(), Qt::Key_Escape);
            return;
        }
        // A column of -1 means "any" to RowShowing but is no valid index, so the click then goes
        // to the row's first cell.
        const QModelIndex cell = view->model()->index(row, std::max(column, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(cell).center());
        QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
        taken = true;
    });
    if (!taken || !edit)
        return false;
    // Sending Return does not prove that the choice arrived; the code shown in the edit does.
    // Empty or "0" counts as no choice.
    const QString shown = edit->text().trimmed();
    if (shown.isEmpty() || shown == QLatin1String("0")) {
        fault(QStringLiteral("%1 shows no code after the pick").arg(pick));
        return false;
    }
    say(QStringLiteral("picked %1 %2").arg(pick, shown));
    return true;
}

bool TTourRows::pickToday(QWidget *screen, const QString &name, const QString &label)
{
    const QString pick = label + u'/' + name;
    bool taken = false;
    // No day is chosen: OK accepts the date the calendar opens on.
    pressFieldButton(screen, name, pick,
                     [&](QWidget *calendar) { taken = click(calendar, QStringLiteral("btnOk"), pick); });
    QLineEdit *edit = editOf(screen, name);
    // A field without a usable button ends here too, after the fault pressFieldButton wrote, so it
    // gives two fault lines.
    if (!taken || !edit || edit->text().trimmed().isEmpty()) {
        fault(QStringLiteral("%1 shows no date after the calendar's OK").arg(pick));
        return false;
    }
    say(QStringLiteral("picked %1 %2").arg(pick, edit->text().trimmed()));
    return true;
}

bool TTourRows::click(QWidget *screen, const QString &name, const QString &label)
{
    QAbstractButton *button = TScreenTour::visibleButton(screen, name);
    if (!button) {
        fault(QStringLiteral("%1: no button %2 to press").arg(label, name));
        return false;
    }
    // The result says that the events were sent to a visible button, not that it did anything.
    // Callers wait for the effect: a menu, a dialog, or a window that closes.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return true;
}
