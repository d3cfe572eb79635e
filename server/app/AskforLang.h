#pragma once

// The choice of the interface language when the server has no database configured yet:
// Arabic (chosen at start) or English, Ok with Enter and Cancel with Esc.

#include <QDialog>

#include <optional>

class QRadioButton;
class Tx60SpeedButton;

class TFormAskForLang : public QDialog
{
    Q_OBJECT

public:
    explicit TFormAskForLang(QWidget *parent = nullptr);

    // True while Arabic is chosen.
    bool ArabicChosen() const;

    QRadioButton *R1() const { return m_r1; } // English
    QRadioButton *R2() const { return m_r2; } // Arabic
    Tx60SpeedButton *OkButton() const { return m_ok; }
    Tx60SpeedButton *CancelButton() const { return m_cancel; }

public Q_SLOTS:
    // Both buttons' click: Ok accepts the dialog, Cancel rejects it.
    void btnOkClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QRadioButton *m_r1 = nullptr;
    QRadioButton *m_r2 = nullptr;
    Tx60SpeedButton *m_ok = nullptr;
    Tx60SpeedButton *m_cancel = nullptr;
};

// Shows the dialog modally: true for Arabic (right-to-left), false for English, nothing when it
// was cancelled. The caller sets the reading order from the answer.
std::optional<bool> AskForLanguageChoice();

// The same, but cancelling ends the program at once.
bool AskForLanguage();
