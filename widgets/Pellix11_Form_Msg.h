#pragma once

// The library's message form and the four modal dialogs built on it: information, error,
// confirmation and yes/no question. Every text comes in the language of the reading order.
//
// Dialogs belong to the window thread. Asked for from any other thread (or in a program without
// a QApplication), a dialog writes its text to the trace log and answers at once with its
// default: errors are not shown, questions return the answer of their default button, and the
// abort variants still raise the silent abort.

#include "core/Pellix11.h"

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// The message form. Kinds: 0 question, 1 error, 2 information (any other kind shows no picture).
// The form sizes itself to the text: as wide as the text (at most two thirds of the screen) plus
// its margins, never lower than designed, and taller when the text needs more lines than the
// picture is high; it stands centred on the screen with its top at a third of the free height.
class TPellix11FormMsg : public QDialog
{
    Q_OBJECT

public:
    enum Kind { KindQuestion = 0, KindError = 1, KindInfo = 2 };
    // Modal results: Ok and Yes give 1, Cancel and No (and Esc) give 2.
    enum Answer { AnswerOk = 1, AnswerCancel = 2 };

    // Design sizes of the form and its parts, in pixels.
    static constexpr int DesignWidth = 348;
    static constexpr int DesignHeight = 106;
    static constexpr int ToolbarHeight = 34;
    static constexpr int ButtonWidth = 80;
    static constexpr int ButtonHeight = 32;
    static constexpr int IconSize = 64;

    TPellix11FormMsg(QWidget *owner, int kind, const QString &text);

    // Information or error: only Ok, centred in the toolbar, under the given title.
    void ArrangeSingleOk(const QString &title);
    // Question: Yes and No side by side in the middle of the toolbar (No at the left in
    // right-to-left), the default button focused.
    void ArrangeYesNo(const QString &title, bool yesIsDefault);

    QPushButton *OkButton() const { return m_ok; }
    QPushButton *CancelButton() const { return m_cancel; }
    QPushButton *YesButton() const { return m_yes; }
    QPushButton *NoButton() const { return m_no; }
    QLabel *InfoLabel() const { return m_info; }

public Q_SLOTS:
    // Ok and Yes close the form with 1, Cancel and No with 2.
    void Button_Click();
    void reject() override;

private:
    void buildToolbar();
    void buildBody(int kind);
    void applyReadingOrder();
    void fitToText(const QString &text);
    void centreOnScreen();
    void placeButton(QPushButton *button, int left);
    void ensureToolbarWidth(int width);

    QWidget *m_toolbar = nullptr;
    QWidget *m_body = nullptr;
    QLabel *m_info = nullptr;
    QLabel *m_icons[3] = {nullptr, nullptr, nullptr};
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_no = nullptr;
    int m_extraWidth = 0;
};

// True when this thread may open windows: a QApplication exists and this is its thread.
bool CanShowDialogs();

// Information dialog; afterwards the control (when given, still there and focusable) gets the
// focus.
void ShowMsg(const QString &text, QWidget *focus = nullptr);

// Error dialog; the text "Operation aborted" (any letter case) shows nothing.
void ShowError(const QString &text, QWidget *focus = nullptr);

// ShowError, then the silent abort. (The one-argument form is the core's ShowErrorAbort, which
// reaches ShowError through the error display of the application object.)
[[noreturn]] void ShowErrorAbort(const QString &text, QWidget *focus);

// Dialogs asked for off the window thread (a server session) show nothing: they write their text
// to the trace log, and questions answer No.

// Confirmation: the text, a blank and "Are you sure?"; true when the user chose Yes.
bool Sure(const QString &text, bool yesIsDefault);

// The same question without the appended "Are you sure?".
bool SelectYes(const QString &text, bool yesIsDefault);
