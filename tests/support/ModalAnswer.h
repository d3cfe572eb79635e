#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace vhtest {

// Answers modal windows from the event loop: the action sees each new modal window of type W
// (and may press a button); a window it left open is closed on the next turn. Tests never sleep
// waiting for a dialog. The action runs inside the timer's callback: a modal window it opens
// itself is not answered by this object (its timer cannot fire again there); answer that one from
// a timer of its own.
template <class W = QWidget>
class ModalAnswer
{
public:
    using Action = std::function<void(W *)>;

    explicit ModalAnswer(Action action) : m_action(std::move(action))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }

    int seen() const { return m_seen; }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (modal == m_last) {
            modal->close();
            return;
        }
        m_last = modal;
        ++m_seen;
        if (auto *w = qobject_cast<W *>(modal))
            m_action(w);
    }

    Action m_action;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    int m_seen = 0;
};

} // namespace vhtest
