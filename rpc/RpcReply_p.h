#pragma once

// An answer that one thread waits for and another gives. The task holds a TRpcReplyGuard; when
// the task is dropped unrun (its session ended), the guard gives the fallback answer, so the
// waiting thread never hangs.

#include <QByteArray>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class TRpcReply
{
public:
    // The first answer counts.
    void set(const QByteArray &answer)
    {
        std::lock_guard lock(m_mutex);
        if (m_answer)
            return;
        m_answer = answer;
        m_ready.notify_all();
    }

    QByteArray wait()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_answer.has_value(); });
        return *m_answer;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::optional<QByteArray> m_answer;
};

class TRpcReplyGuard
{
public:
    TRpcReplyGuard(std::shared_ptr<TRpcReply> reply, QByteArray fallback)
        : m_reply(std::move(reply)), m_fallback(std::move(fallback))
    {
    }
    ~TRpcReplyGuard() { m_reply->set(m_fallback); }
    TRpcReplyGuard(const TRpcReplyGuard &) = delete;
    TRpcReplyGuard &operator=(const TRpcReplyGuard &) = delete;

    void set(const QByteArray &answer) { m_reply->set(answer); }

private:
    std::shared_ptr<TRpcReply> m_reply;
    QByteArray m_fallback;
};
