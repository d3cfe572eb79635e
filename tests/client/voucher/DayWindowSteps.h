#pragma once

// The books' and transfers' tests' steps on a window: a child control by its name, a click on a
// button by its name, and the message boxes answered from the event loop, their texts kept (a
// question answered Yes, or No when AnswerYes is cleared; any other box Ok).

#include "support/ModalAnswer.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

template <class W>
W *Child(QWidget &form, const char *name)
{
    auto *found = form.findChild<W *>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

inline void Click(QWidget &form, const char *name)
{
    if (auto *button = Child<QAbstractButton>(form, name))
        button->click();
}

struct TMessageAnswers
{
    bool AnswerYes = true;
    QStringList Texts;
    vhtest::ModalAnswer<TPellix11FormMsg> Answer{[this](TPellix11FormMsg *box) {
        Texts << box->InfoLabel()->text();
        if (box->YesButton()->isVisible())
            (AnswerYes ? box->YesButton() : box->NoButton())->click();
        else
            box->OkButton()->click();
    }};
};
