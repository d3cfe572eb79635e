/*
 * Builds the frameless login dialog and turns one press of its OK button into one login attempt.
 * Both buttons feed one slot, which tells them apart by sender; OK hands the two texts to the
 * attempt counter held by the dialog, and the outcome decides whether the dialog accepts, stays
 * open for another try or rejects. The form helper calls back before opening to set the focus and
 * the look.
 */
#include "client/app/Sec_Login.h"

#include "client/Common_Client_Style.h"
#include "core/Common_Types_Services.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"
#include "widgets/Pellix11_Widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QSizeGrip>
#include <QVBoxLayout>

namespace {

// Message 1 of the form's table.
constexpr qint32 kIncorrectLogin = 1;

// A control with its name and its caption in each language.
template <class W>
W *NamedWidget(QWidget *parent, const char *name, const QString &arabic = QString(), const QString &english = QString())
{
    auto *widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    // The check is made at compile time, so a widget type without SetCaption_a still compiles here
    // and its caption arguments are ignored.
    if constexpr (requires { widget->SetCaption_a(arabic); }) {
        widget->SetCaption_a(arabic);
        widget->SetCaption_e(english);
    }
    return widget;
}

} // namespace

TSecLogin::TSecLogin(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("SecLogin"));
    m_pfCaption = NamedWidget<Tx11Panel>(this, "PFCaption", QStringLiteral("شاشة الدخول"), QStringLiteral("Sec Login"));
    m_pfCaption->SetMovable(true);
    m_xuser = NamedWidget<Tx11Label>(this, "xuser", QStringLiteral("الاسم"), QStringLiteral("Name"));
    m_xpass = NamedWidget<Tx11Label>(this, "xpass", QStringLiteral("كلمة السر"), QStringLiteral("Password"));
    m_xUserName = NamedWidget<Tx11Edit>(this, "XUserName");
    m_xPassword = NamedWidget<Tx11Edit>(this, "XPassword");
    m_xPassword->setEchoMode(QLineEdit::Password);
    m_btnOk = NamedWidget<Tx11BitBtn>(this, "btnOk", QStringLiteral("موافق"), QStringLiteral("OK"));
    m_btnOk->setDefault(true);
    // Enter logs in from either edit (the edits would take it to move the focus) and Esc
    // cancels.
    m_btnOk->SetHotKey(QKeySequence(Qt::Key_Return));
    m_btnCancel = NamedWidget<Tx11BitBtn>(this, "btnCancel", QStringLiteral("الغاء"), QStringLiteral("Cancel"));
    m_btnCancel->SetHotKey(QKeySequence(Qt::Key_Escape));

    auto *fields = new QFormLayout;
    fields->addRow(m_xuser, m_xUserName);
    fields->addRow(m_xpass, m_xPassword);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (Tx11BitBtn *button : {m_btnOk, m_btnCancel}) {
        connect(button, &QAbstractButton::clicked, this, &TSecLogin::Button_Click);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    // No caption bar, but a frame the user can size the dialog by.
    buttons->addWidget(new QSizeGrip(this), 0, Qt::AlignBottom);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(m_pfCaption);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(320, 150);

    m_xUserName->setText(LastLoginName());
    m_xPassword->clear();

    // The helper is a child of the dialog and is freed with it. Its captions, message table and
    // BeforeOpen handler are set before Loaded(), so further setup belongs above that call.
    m_fx = new Tx11Form(this);
    m_fx->SetCaption_a(QStringLiteral("شاشة الدخول"));
    m_fx->SetCaption_e(QStringLiteral("Sec Login"));
    m_fx->SetOptions(FoAutoCenter);
    m_fx->BiStrings().Add(kIncorrectLogin, QStringLiteral("اسم المستخدم  أو كلمة المرور غير صحيحة."),
                          QStringLiteral("Incorrect user name or password."), TxAddPolicy::Replace);
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxBeforeOpen(); };
    m_fx->Loaded();
}

void TSecLogin::FxBeforeOpen()
{
    // With a remembered name only the password is left to type; with an empty name the focus is
    // not moved.
    if (!m_xUserName->text().isEmpty())
        m_xPassword->setFocus();
    StyleForm();
}

void TSecLogin::StyleForm()
{
    ApplyFormStyle(this, false);
}

// Relies on sender(), so it must be reached through a button's signal; a direct call matches
// neither button and does nothing.
void TSecLogin::Button_Click()
{
    if (sender() == m_btnCancel)
        reject();
    else if (sender() == m_btnOk)
        OkClick();
}

void TSecLogin::OkClick()
{
    TLoginAttempts::TOutcome outcome;
    try {
        outcome = m_attempts.Attempt(m_xUserName->text(), m_xPassword->text());
    } catch (...) {
        // The catch takes any exception type, so a failed call leaves the dialog open with the
        // typed texts in place.
        ShowCurrentException();
        return;
    }
    if (outcome == TLoginAttempts::LoggedIn) {
        accept();
        return;
    }
    // The server's reason, when it is not a wrong name or password: it is not one of the tries.
    if (outcome == TLoginAttempts::RefusedOther) {
        ShowError(EachLineInItsOwnDirection(LangErrorText(m_attempts.Reason())), m_xPassword);
        return;
    }
    // Reached by a wrong name or password, including the last permitted one: the first two show
    // the message and leave the dialog open, the third shows it and then rejects.
    ShowError(m_fx->GetText(kIncorrectLogin), m_xPassword);
    if (outcome == TLoginAttempts::Exhausted)
        reject();
}

// Each call makes a new dialog, so the count of tries starts again. Cancel and running out of
// tries both return false.
bool ShowLogin()
{
    TSecLogin dialog;
    return dialog.exec() == QDialog::Accepted;
}
