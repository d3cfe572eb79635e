#pragma once

// The progress window of long database operations: a bar from a minimum to a maximum and a
// caption that shows a text in the application's language followed by the percentage reached,
// e.g. "Creating the database[75%]". It does not wait for the user; the operation advances it
// and closes it.

#include <QString>
#include <QWidget>

class QProgressBar;
class Tx11Form;

class TProgressBarForm : public QWidget
{
    Q_OBJECT

public:
    // Keeps the two texts, sets the bar's range (a maximum below the minimum is taken as the
    // minimum) with the position at the minimum, and shows the window.
    TProgressBarForm(int minimum, int maximum, const QString &arabicText, const QString &englishText,
                     QWidget *parent = nullptr);

    // Advances the bar by delta, never beyond its range, then sets both captions to the text
    // followed by "[" + the percentage + "%]".
    void Step(int delta);

    // position * 100 / maximum rounded to the nearest whole number; 0 for a maximum of 0 or
    // less.
    static int Percent(int position, int maximum);
    static QString CaptionText(const QString &text, int percent);

    int Position() const;
    QProgressBar *Bar() const { return m_bar; }
    Tx11Form *Fx() const { return m_fx; }

private:
    QProgressBar *m_bar = nullptr;
    Tx11Form *m_fx = nullptr;
    QString m_arabicText;
    QString m_englishText;
};

// Destroys the window; nothing for nullptr.
void CloseProgress(TProgressBarForm *window);
