#pragma once

// The settings windows' tests: a main window with its child-window area, as the program has, in
// which the main form's commands open the windows, and the texts of the message boxes they show
// (each answered with Ok).

#include "client/Open_Procedures.h"
#include "support/ModalAnswer.h"
#include "support/TestSupport.h"
#include "widgets/Pellix11_Form_Msg.h"

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStringList>

namespace vhtest {

class SettingsTestHost
{
public:
    SettingsTestHost()
    {
        main.setCentralWidget(area);
        main.resize(1100, 760);
        main.show();
    }
    ~SettingsTestHost() { area->closeAllSubWindows(); }

    // Runs the main form's command; the window it opened, or nullptr.
    QWidget *Open(const char *procedure)
    {
        const auto before = area->subWindowList().size();
        RunOpenProcedure(QString::fromLatin1(procedure));
        if (area->subWindowList().size() == before)
            return nullptr;
        return area->subWindowList().last()->widget();
    }

    // True once no window is open.
    bool Closed() const
    {
        return WaitUntil([this] { return area->subWindowList().isEmpty(); });
    }

    QStringList messages;
    ModalAnswer<TPellix11FormMsg> answer{[this](TPellix11FormMsg *box) {
        messages << box->InfoLabel()->text();
        box->OkButton()->click();
    }};
    QMainWindow main;
    QMdiArea *area = new QMdiArea(&main);
};

} // namespace vhtest
