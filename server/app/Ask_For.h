#pragma once

// The question for one text value: a caption, a prompt and an entry field, Ok with Enter and
// Cancel with Esc. The dialog keeps its place in the settings file ("FormAskFor.Fx").

#include <QDialog>
#include <QString>

class QLabel;
class Tx11Edit;
class Tx11Form;
class Tx11Panel;
class Tx11SpeedButton;

class TFormAskFor : public QDialog
{
    Q_OBJECT

public:
    // The numbers of the dialog's texts.
    enum Text {
        TextValueMissing = 1, // an empty answer where one is not allowed
    };

    explicit TFormAskFor(QWidget *parent = nullptr);

    // Whether Ok accepts an empty (blank) answer.
    bool AllowEmpty() const { return m_allowEmpty; }
    void SetAllowEmpty(bool allow) { m_allowEmpty = allow; }

    QLabel *Prompt() const { return m_prompt; }
    Tx11Edit *F1() const { return m_f1; }
    Tx11SpeedButton *OkButton() const { return m_ok; }
    Tx11SpeedButton *CancelButton() const { return m_cancel; }
    Tx11Panel *Header() const { return m_header; }
    Tx11Form *Fx() const { return m_fx; }

public Q_SLOTS:
    // Ok focuses the field, refuses a blank answer (unless empty answers are allowed) with the
    // dialog's message and stays open, and otherwise accepts. Cancel rejects.
    void Button_Click();

private:
    void FxBeforeOpen();

    QLabel *m_prompt = nullptr;
    Tx11Edit *m_f1 = nullptr;
    Tx11SpeedButton *m_ok = nullptr;
    Tx11SpeedButton *m_cancel = nullptr;
    Tx11Panel *m_header = nullptr;
    Tx11Form *m_fx = nullptr;
    bool m_allowEmpty = false;
};

// Asks for the value under the caption and prompt, starting with the value given. True on Ok,
// with the value replaced by the answer; false on Cancel, with the value as it was.
bool AskForValue(const QString &caption, const QString &prompt, QString &value, bool allowEmpty);
