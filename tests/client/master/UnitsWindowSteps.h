#pragma once

// The units tests' steps on a window: a child control by its name, a click on a button by its
// name.

#include <QAbstractButton>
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
