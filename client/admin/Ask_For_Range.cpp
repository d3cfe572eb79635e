/*
 * Lets the user choose a start and an end date in a modal dialog and hands them back as date
 * integers. m_startDate and m_endDate hold the values and the read-only edits only show them, so a
 * change goes through SetStartDate or SetEndDate, which keep number and text together. The
 * calendar feeds them through PickFor, OkClick checks their order before accepting, and
 * AskDateRange reads the two numbers once exec() has returned.
 */
#include "client/admin/Ask_For_Range.h"

#include "client/Common_Client_Style.h"
#include "client/Form_Calendar.h"
#include "client/admin/User_Log_Rules.h"
#include "core/Pellix11.h"
#include "core/Pellix11_DateInt.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

TAskForRangeF::TAskForRangeF(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("AskForRangeF"));
    auto *caption = NewBiControl<Tx11Panel>(this, "PFCaption", QStringLiteral("الفترة"), QStringLiteral("Date range"));
    caption->SetMovable(true);

    auto *fields = new QFormLayout;
    auto addDate = [&](const char *labelName, const char *editName, const QString &arabic, const QString &english) {
        Tx11EditButton *edit = NewDateEdit(this, editName, [this](Tx11EditButton *picked) { PickFor(picked); });
        fields->addRow(NewBiControl<Tx11Label>(this, labelName, arabic, english), edit);
        return edit;
    };
    m_from = addDate("lbFrom", "edFrom", QStringLiteral("من :"), QStringLiteral("From"));
    m_to = addDate("lbTo", "edTo", QStringLiteral("إلى"), QStringLiteral("To"));

    m_ok = NewBiControl<Tx11BitBtn>(this, "btnOk", QStringLiteral("موافق"), QStringLiteral("Ok"));
    m_ok->setDefault(true);
    m_cancel = NewBiControl<Tx11BitBtn>(this, "btnCancel", QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    connect(m_ok, &QAbstractButton::clicked, this, &TAskForRangeF::OkClick);
    connect(m_cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(caption);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(300, 130);

    m_fx = NewBiControl<Tx11Form>(this, "Fx", QStringLiteral("الفترة"), QStringLiteral("Date range"));
    m_fx->SetOptions(FoAutoCenter);
    m_fx->BiStrings().Add(TextStartAfterEnd, QStringLiteral("تاريخ البداية بعد تاريخ النهاية."),
                          QStringLiteral("The start date is after the end date."), TxAddPolicy::Replace);
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxBeforeOpen(); };
    m_fx->Loaded();

    // The setters write into m_from and m_to, so this has to come after both edits have been
    // created.
    const int today = DateToDateInt(QDateTime::currentDateTime());
    SetStartDate(today);
    SetEndDate(today);
}

// Puts the stored dates through their setters again: the numbers stay as they are, but
// DateIntToShownText builds both texts anew.
void TAskForRangeF::FxBeforeOpen()
{
    ApplyFormStyle(this, false);
    // The edits follow the language the form opens in.
    SetStartDate(m_startDate);
    SetEndDate(m_endDate);
}

void TAskForRangeF::SetStartDate(int dateInt)
{
    m_startDate = dateInt;
    m_from->setText(DateIntToShownText(dateInt));
}

void TAskForRangeF::SetEndDate(int dateInt)
{
    m_endDate = dateInt;
    m_to->setText(DateIntToShownText(dateInt));
}

void TAskForRangeF::PickFor(Tx11EditButton *edit)
{
    // The edit's identity selects the bound, and the calendar works on a local copy; when PickDate
    // returns false neither bound is touched.
    int date = edit == m_from ? m_startDate : m_endDate;
    if (!PickDate(date, false))
        return;
    if (edit == m_from)
        SetStartDate(date);
    else
        SetEndDate(date);
}

void TAskForRangeF::OkClick()
{
    // The order is checked only here, not while picking, so the user may pass through a reversed
    // range when changing both dates one after the other.
    if (!IsDateRangeOrdered(m_startDate, m_endDate)) {
        ShowError(m_fx->GetText(TextStartAfterEnd), m_from);
        return;
    }
    accept();
}

void TAskForRangeF::keyPressEvent(QKeyEvent *event)
{
    // Enter on the numeric keypad arrives with KeypadModifier, so that modifier counts as plain
    // too. Other combinations, and keys such as Esc, go on to QDialog.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        OkClick();
        return;
    }
    QDialog::keyPressEvent(event);
}

Tx11EditButton *NewDateEdit(QWidget *parent, const char *name, std::function<void(Tx11EditButton *)> pick)
{
    auto *edit = new Tx11EditButton(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    // The edit hands itself to pick, which lets one handler serve several edits. The captured
    // pointer cannot outlive its target, because the closure is stored in the edit itself.
    edit->OnButtonClick = [edit, pick = std::move(pick)](QObject *) { pick(edit); };
    return edit;
}

bool AskDateRange(int &startDate, int &endDate)
{
    TAskForRangeF dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The dialog is a local object that exec() has only hidden, so its dates can still be read
    // here.
    startDate = dialog.StartDate();
    endDate = dialog.EndDate();
    return true;
}
