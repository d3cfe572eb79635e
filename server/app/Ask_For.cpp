/*
 * Asks the user for one text value in a modal dialog. AskForValue fills in the captions, the
 * prompt and the starting text, runs the dialog and writes the caller's string only after an
 * accepted run. Both buttons end in Button_Click, which tells them apart by sender() and closes
 * the dialog through accept or reject. The window title must be set before the dialog opens,
 * because the header takes its text from it at that moment.
 */
#include "server/app/Ask_For.h"

#include "core/Pellix11.h"
#include "widgets/Pellix11_Controls.h"
#include "widgets/Pellix11_Edits.h"
#include "widgets/Pellix11_Form.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The platform colour 14931654 (blue, green, red from the high byte down).
const QColor kBackground(198, 213, 227);

// The hint names the key and is the same in both languages; it is passed apart from the key
// itself, so the two have to be changed together.
Tx11SpeedButton *MakeButton(QWidget *parent, const char *name, const QString &arabic, const QString &english,
                            const QString &hint, Qt::Key key)
{
    auto *button = new Tx11SpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->SetCaption_a(arabic);
    button->SetCaption_e(english);
    button->SetHint_a(hint);
    button->SetHint_e(hint);
    button->SetHotKey(QKeySequence(key));
    return button;
}

} // namespace

TFormAskFor::TFormAskFor(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FormAskFor"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);

    m_header = new Tx11Panel(this);
    m_header->setObjectName(QStringLiteral("PFPanel2"));
    m_header->SetCaption_a(QStringLiteral("فلتر"));
    m_header->SetCaption_e(QStringLiteral("Filter"));

    m_prompt = new QLabel(QStringLiteral("العنوان"), this);
    m_prompt->setObjectName(QStringLiteral("Prompt_1"));
    m_f1 = new Tx11Edit(this);
    m_f1->setObjectName(QStringLiteral("F1"));
    m_f1->setFrame(false);
    m_f1->SetFixedSize(2);

    auto *toolbar = new Tx11Panel(this);
    toolbar->setObjectName(QStringLiteral("Toolbar"));
    toolbar->SetShowCaption(false);
    toolbar->SetGradFill(true);
    m_ok = MakeButton(toolbar, "btnOk", QStringLiteral("موافق"), QStringLiteral("Ok"), QStringLiteral("[Enter]"),
                      Qt::Key_Return);
    m_cancel = MakeButton(toolbar, "btnCancel", QStringLiteral("إهمال"), QStringLiteral("Cancel"),
                          QStringLiteral("[Esc]"), Qt::Key_Escape);
    connect(m_ok, &QAbstractButton::clicked, this, &TFormAskFor::Button_Click);
    connect(m_cancel, &QAbstractButton::clicked, this, &TFormAskFor::Button_Click);
    auto *buttons = new QHBoxLayout(toolbar);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_header);
    layout->addWidget(m_prompt);
    layout->addWidget(m_f1);
    layout->addStretch();
    layout->addWidget(toolbar);
    resize(228, 128);

    m_fx = new Tx11Form(this);
    m_fx->SetOptions(FoAutoCenter | FoSavePosition);
    m_fx->BiStrings().Add(TextValueMissing, QStringLiteral("من فضلك أدخل قيمة."),
                          QStringLiteral("Please enter a value."), TxAddPolicy::Replace);
    m_fx->BeforeOpen = [this](QObject *, bool &) { FxBeforeOpen(); };
}

void TFormAskFor::FxBeforeOpen()
{
    // One title serves both languages, as the caller passes a single text; it replaces the header
    // captions set in the constructor.
    m_header->SetCaption_a(windowTitle());
    m_header->SetCaption_e(windowTitle());
}

void TFormAskFor::Button_Click()
{
    // Outside a signal sender() is null, so a direct call counts as Ok.
    if (sender() == m_cancel) {
        reject();
        return;
    }
    // Comes before the check, so that after a refusal the user is back in the field.
    m_f1->setFocus(Qt::OtherFocusReason);
    if (!m_allowEmpty && IsBlank(m_f1->text())) {
        ShowError(m_fx->GetText(TextValueMissing), m_f1);
        return;
    }
    accept();
}

bool AskForValue(const QString &caption, const QString &prompt, QString &value, bool allowEmpty)
{
    // Lives on the stack without a parent; exec() returns with the dialog hidden but its field
    // still readable below.
    TFormAskFor dialog;
    dialog.setWindowTitle(caption);
    dialog.Fx()->SetCaption_a(caption);
    dialog.Fx()->SetCaption_e(caption);
    dialog.Prompt()->setText(prompt);
    dialog.SetAllowEmpty(allowEmpty);
    dialog.F1()->setText(value);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Handed over as the field holds it: blanks around the text are not trimmed here.
    value = dialog.F1()->text();
    return true;
}
