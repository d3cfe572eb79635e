#pragma once

// Marks for ThreadSanitizer where one thread hands data to another through a channel it cannot
// see: Qt is not built with it, so what Qt orders inside its own library (a posted event or a
// queued call, the slow path of a QMutex, a thread's start and finish) is hidden from it. The
// handing thread marks the hand-over before it gives the data to Qt, the receiving thread marks
// the taking before it touches the data; both name the same address, and ThreadSanitizer then
// orders what came before the one before what comes after the other. Without ThreadSanitizer
// the marks are nothing.

#include <QObject>

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define VH_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VH_THREAD_SANITIZER 1
#endif
#endif

#ifdef VH_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
// Before the data goes to the other thread.
#define VH_HAND_OVER(address) __tsan_release(const_cast<void *>(static_cast<const volatile void *>(address)))
// On the other thread, before it touches the data.
#define VH_TAKE_OVER(address) __tsan_acquire(const_cast<void *>(static_cast<const volatile void *>(address)))
#else
#define VH_HAND_OVER(address) static_cast<void>(0)
#define VH_TAKE_OVER(address) static_cast<void>(0)
#endif

// A call queued to another thread through Qt (QMetaObject::invokeMethod, QTimer::singleShot):
// HandedOver(call) marks its hand-over as the last step of building the copy Qt queues, and its
// taking-over before it runs or goes, at the address of that copy. HandedOverAndBack(call, key)
// also marks, at the key, what the call did once it has run, for the thread that waited for it
// (Qt::BlockingQueuedConnection) to take over with VH_TAKE_OVER(key). Without ThreadSanitizer
// both are the call itself.
#ifdef VH_THREAD_SANITIZER
template <class F>
class THandedOver
{
public:
    THandedOver(F call, const void *back) : m_call(std::move(call)), m_back(back) { VH_HAND_OVER(this); }
    THandedOver(const THandedOver &other) : m_call((VH_TAKE_OVER(&other), other.m_call)), m_back(other.m_back)
    {
        VH_HAND_OVER(this);
    }
    THandedOver(THandedOver &&other) noexcept
        : m_call((VH_TAKE_OVER(&other), std::move(other.m_call))),
          m_back(other.m_back)
    {
        VH_HAND_OVER(this);
    }
    THandedOver &operator=(const THandedOver &) = delete;
    THandedOver &operator=(THandedOver &&) = delete;
    ~THandedOver() { VH_TAKE_OVER(this); }

    auto operator()() -> decltype(std::declval<F &>()())
    {
        VH_TAKE_OVER(this);
        const TBack back{this, m_back};
        return m_call();
    }

private:
    // What the call did is handed on at the copy itself, for the thread that destroys it: Qt
    // frees a queued call on whichever thread lets go of it last, the poster or the receiver.
    struct TBack
    {
        const void *self;
        const void *key;
        ~TBack()
        {
            VH_HAND_OVER(self);
            if (key)
                VH_HAND_OVER(key);
        }
    };
    F m_call;
    const void *m_back;
};

template <class F>
THandedOver<std::decay_t<F>> HandedOver(F &&call)
{
    return THandedOver<std::decay_t<F>>(std::forward<F>(call), nullptr);
}

template <class F>
THandedOver<std::decay_t<F>> HandedOverAndBack(F &&call, const void *key)
{
    return THandedOver<std::decay_t<F>>(std::forward<F>(call), key);
}
#else
template <class F>
std::decay_t<F> HandedOver(F &&call)
{
    return std::forward<F>(call);
}

template <class F>
std::decay_t<F> HandedOverAndBack(F &&call, const void *)
{
    return std::forward<F>(call);
}
#endif

// Qt keeps each thread's queue of posted events under a lock of its own that ThreadSanitizer
// cannot see, so the queue's memory, which Qt moves as events come and go, would look written by
// two threads without order. While a TQtPosting lives, what its thread reads and writes goes
// unchecked (the hand-over marks still count): it spans one call into Qt that posts an event to
// another thread, and nothing of the project's own. Without ThreadSanitizer it does nothing.
class TQtPosting
{
public:
#ifdef VH_THREAD_SANITIZER
    TQtPosting()
    {
        __tsan_ignore_thread_begin();
    }
    ~TQtPosting()
    {
        __tsan_ignore_thread_end();
    }
#else
    TQtPosting() = default;
#endif
    TQtPosting(const TQtPosting &) = delete;
    TQtPosting &operator=(const TQtPosting &) = delete;
};

// Queues the call to the context's thread (Qt::QueuedConnection), handed over as HandedOver does.
template <class F>
void QueueCall(QObject *context, F &&call)
{
    auto handed = HandedOver(std::forward<F>(call));
    [[maybe_unused]] const TQtPosting posting;
    QMetaObject::invokeMethod(context, std::move(handed), Qt::QueuedConnection);
}

// Runs the call on the context's thread and waits for it (Qt::BlockingQueuedConnection); what the
// call did is taken over before this returns.
template <class F>
void CallAndWait(QObject *context, F &&call)
{
    const char back = 0;
    auto handed = HandedOverAndBack(std::forward<F>(call), &back);
    {
        [[maybe_unused]] const TQtPosting posting;
        QMetaObject::invokeMethod(context, std::move(handed), Qt::BlockingQueuedConnection);
    }
    VH_TAKE_OVER(&back);
}

// Marks, at the key, the end of a thread's work on the data it is named by: called as the
// context's deleteLater() is queued, it frees a last child of the context after every object
// that lives under it, and the thread that waits for the other to stop takes over with
// VH_TAKE_OVER(key) (a QThread's end is hidden from ThreadSanitizer). Without ThreadSanitizer
// it does nothing.
#ifdef VH_THREAD_SANITIZER
class TEndOfWorkMark : public QObject
{
public:
    TEndOfWorkMark(QObject *context, const void *key) : QObject(context), m_key(key) {}
    TEndOfWorkMark(const TEndOfWorkMark &) = delete;
    TEndOfWorkMark &operator=(const TEndOfWorkMark &) = delete;
    ~TEndOfWorkMark() override { VH_HAND_OVER(m_key); }

private:
    const void *m_key;
};

inline void MarkEndOfWork(QObject *context, const void *key)
{
    new TEndOfWorkMark(context, key);
}
#else
inline void MarkEndOfWork(QObject *, const void *)
{}
#endif
