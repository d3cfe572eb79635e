/*
 * Lets the user pick Arabic or English and hands the answer back as a bool, without changing the
 * language itself. AskForLanguageChoice runs the dialog and turns a cancelled run into an empty
 * optional. AskForLanguage builds on it and ends the program on that empty result, so its caller
 * only ever receives a real choice.
 */
#include "server/app/AskforLang.h"

#include "core/Common_Types_Services.h"
#include "widgets/Pellix60_SpeedButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

Tx60SpeedButton *MakeButton(QWidget *parent, const char *name, const QString &arabic, const QString &english,
                            const QString &hint, Qt::Key key)
{
    auto *button = new Tx60SpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetChangeAnchors(false);
    button->SetCaption_a(arabic);
    button->SetCaption_e(english);
    button->setToolTip(hint);
    button->SetHotKey(QKeySequence(key));
    button->setMinimumWidth(90);
    return button;
}

} // namespace

TFormAskForLang::TFormAskForLang(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("FormAskForLang"));
    setWindowTitle(QStringLiteral("Language - اللغة"));

    auto *english = new QLabel(QStringLiteral("Please select  Language : "), this);
    english->setObjectName(QStringLiteral("Label1"));
    auto *arabic = new QLabel(QStringLiteral("من فضلك اختر اللغة    : "), this);
    arabic->setObjectName(QStringLiteral("Label2"));
    arabic->setLayoutDirection(Qt::RightToLeft);
    arabic->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    m_r2 = new QRadioButton(QStringLiteral("Arabic - اللغة العربية"), this);
    m_r2->setObjectName(QStringLiteral("R2"));
    // Radio buttons with the same parent exclude each other by default, so no button group is
    // needed: checking R1 later clears this one.
    m_r2->setChecked(true);
    m_r1 = new QRadioButton(QStringLiteral("English - اللغة الإنجليزية"), this);
    m_r1->setObjectName(QStringLiteral("R1"));

    m_ok = MakeButton(this, "btnOk", QStringLiteral("موافق"), QStringLiteral("Ok"), QStringLiteral("[Enter]"),
                      Qt::Key_Return);
    m_cancel = MakeButton(this, "btnCancel", QStringLiteral("إهمال"), QStringLiteral("Cancel"),
                          QStringLiteral("[Escape]"), Qt::Key_Escape);
    connect(m_ok, &QAbstractButton::clicked, this, &TFormAskForLang::btnOkClick);
    connect(m_cancel, &QAbstractButton::clicked, this, &TFormAskForLang::btnOkClick);

    auto *texts = new QGridLayout;
    texts->addWidget(english, 0, 0);
    texts->addWidget(arabic, 0, 1);
    auto *choices = new QVBoxLayout;
    choices->addWidget(m_r2);
    choices->addWidget(m_r1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(texts);
    layout->addLayout(choices);
    layout->addStretch();
    layout->addLayout(buttons);
    resize(475, 162);
}

bool TFormAskForLang::ArabicChosen() const
{
    // Reading R1 alone is enough, since the two exclude each other; if neither were checked the
    // answer would be Arabic.
    return !m_r1->isChecked();
}

void TFormAskForLang::btnOkClick()
{
    if (sender() == m_cancel)
        reject();
    else
        accept();
}

void TFormAskForLang::showEvent(QShowEvent *event)
{
    // Centres on the part of the screen left free by task bars, before the window appears. For a
    // free area of 1920 by 1040 at 0,0 and a dialog of 475 by 162, the centres are 959,519 and
    // 237,80, so it moves to 722,439. Without a screen the position is left alone.
    if (const QScreen *screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    QDialog::showEvent(event);
}

std::optional<bool> AskForLanguageChoice()
{
    TFormAskForLang dialog;
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.ArabicChosen();
}

bool AskForLanguage()
{
    const std::optional<bool> arabic = AskForLanguageChoice();
    // The dereference below relies on TerminateProgram not returning: an empty optional has no
    // value to read.
    if (!arabic)
        TerminateProgram();
    return *arabic;
}
