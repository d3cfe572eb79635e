#pragma once

// An answer that one thread waits for and another gives. The task holds a TRpcReplyGuard; when
// the task is dropped unrun (its session ended), the guard ends the wait without an answer, so
// the waiting thread never hangs.

#include "rpc/RpcMessage.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class TRpcReply
{
public:
    // The first answer counts.
    void set(rpc::TMessagePieces answer) { finish(&answer); }
    // The task was dropped unrun: no answer, unless one came first.
    void drop() { finish(nullptr); }

    // Waits for the answer and hands it over (there is one waiter).
    std::optional<rpc::TMessagePieces> wait()
    {
        std::unique_lock lock(m_mutex);
        m_waiting = true;
        m_ready.wait(lock, [this] { return m_done; });
        m_waiting = false;
        return std::move(m_answer);
    }
    // Whether the waiter is in wait(): an answer given once this is true comes while it waits.
    bool isWaiting() const
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    void finish(rpc::TMessagePieces *answer)
    {
        std::lock_guard lock(m_mutex);
        if (m_done)
            return;
        if (answer)
            m_answer.emplace(std::move(*answer));
        m_done = true;
        m_ready.notify_all();
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_ready;
    bool m_waiting = false;
    bool m_done = false;
    std::optional<rpc::TMessagePieces> m_answer;
};

class TRpcReplyGuard
{
public:
    explicit TRpcReplyGuard(std::shared_ptr<TRpcReply> reply) : m_reply(std::move(reply)) {}
    ~TRpcReplyGuard() { m_reply->drop(); }
    TRpcReplyGuard(const TRpcReplyGuard &) = delete;
    TRpcReplyGuard &operator=(const TRpcReplyGuard &) = delete;

    void set(rpc::TMessagePieces answer) { m_reply->set(std::move(answer)); }

private:
    std::shared_ptr<TRpcReply> m_reply;
};
