#pragma once

// An answer that one thread waits for and another gives. The task holds a TRpcReplyGuard; when
// the task is dropped unrun (its session ended), the guard ends the wait without an answer, so
// the waiting thread never hangs.

#include "rpc/RpcMessage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class TRpcReply
{
public:
    // The first answer counts.
    void set(rpc::TMessagePieces answer) { finish(&answer); }
    // The task was dropped unrun: no answer, unless one came first.
    void drop() { finish(nullptr); }

    // Waits for the answer and hands it over (there is one waiter). A short call is answered
    // within some tens of microseconds, less than it costs on a busy machine to put this thread to
    // sleep and wake it again: for up to lookFor it looks for the answer, giving its processor to
    // any other thread that wants it, and only then sleeps.
    std::optional<rpc::TMessagePieces> wait(std::chrono::microseconds lookFor)
    {
        const auto until = std::chrono::steady_clock::now() + lookFor;
        while (!m_done.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_done.load(std::memory_order_relaxed); });
        return std::move(m_answer);
    }

private:
    void finish(rpc::TMessagePieces *answer)
    {
        std::lock_guard lock(m_mutex);
        if (m_done.load(std::memory_order_relaxed))
            return;
        if (answer)
            m_answer.emplace(std::move(*answer));
        m_done.store(true, std::memory_order_release);
        m_ready.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::atomic<bool> m_done{false};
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
