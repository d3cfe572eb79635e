#pragma once

// Window tests' helpers: a scripted dialog (the application's language is AppLanguage of
// WindowTestSupport.h).
//
// DialogScript answers a dialog of type D from the event loop: the action sees it and presses its buttons
// from a timer of its own, so that the message boxes it causes are answered too. Every message
// box is closed with Ok, its text kept. For window tests only (it needs the window side).

#include "support/ModalAnswer.h"
#include "support/WindowTestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"
#include "widgets/Pellix11_Widgets.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace vhtest {

template <class D>
struct DialogScript
{
    std::function<void(D *)> action;
    QStringList messages;
    int dialogs = 0;
    ModalAnswer<QWidget> answer{[this](QWidget *shown) {
        if (auto *box = qobject_cast<TPellix11FormMsg *>(shown)) {
            messages << box->InfoLabel()->text();
            box->OkButton()->click();
        } else if (auto *dialog = qobject_cast<D *>(shown)) {
            ++dialogs;
            QTimer::singleShot(0, dialog, [this, dialog] { action(dialog); });
        }
    }};

    explicit DialogScript(std::function<void(D *)> act) : action(std::move(act)) {}
};

} // namespace vhtest
