#pragma once

// The application object of both programs and the library's catch policy for errors that reach
// the event loop.

#include "core/Pellix11.h"

#include <QApplication>

#include <functional>

// The application object. It runs the library's start-up, shows the core's error texts in the
// error dialog, keeps the core's reading order in step with its layout direction, and catches
// every exception that an event handler lets out: the silent abort is dropped, any other error
// is shown in the error dialog, so that one failed operation never ends the program.
class TxApplication : public QApplication
{
    Q_OBJECT

public:
    // The reading order starts as the core's (English unless the program set it before).
    TxApplication(int &argc, char **argv);
    ~TxApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;
};

// Sets the reading order of the core and, when a window application exists, its layout
// direction; Qt's own dialogs and texts take Qt's Arabic translations while it is right to left.
void SetAppReadingOrder(bool rightToLeft);

// Call inside a catch block only: shows the error being handled as the application object
// does. The silent abort shows nothing; Exception and std::exception show their text; anything
// else shows a general text.
void ShowCurrentException();

// Runs the action under the same policy; true when it finished without an exception.
bool RunGuarded(const std::function<void()> &action);

// A new bilingual control of the parent, named, with its Arabic and English captions.
template <class Control>
Control *NewBiControl(QWidget *parent, const char *name, const QString &arabic, const QString &english)
{
    auto *control = new Control(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->SetCaption_a(arabic);
    control->SetCaption_e(english);
    return control;
}
