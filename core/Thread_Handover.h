#pragma once

// Marks for ThreadSanitizer where one thread hands data to another through a channel it cannot
// see: Qt is not built with it, so what Qt orders inside its own library (a posted event or a
// queued call, the slow path of a QMutex, a thread's start and finish) is hidden from it. The
// handing thread marks the hand-over before it gives the data to Qt, the receiving thread marks
// the taking before it touches the data; both name the same address, and ThreadSanitizer then
// orders what came before the one before what comes after the other. Without ThreadSanitizer
// the marks are nothing.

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
// taking-over before it runs or goes, at the address of that copy. Without ThreadSanitizer it is
// the call itself.
#ifdef VH_THREAD_SANITIZER
template <class F>
class THandedOver
{
public:
    explicit THandedOver(F call) : m_call(std::move(call)) { VH_HAND_OVER(this); }
    THandedOver(const THandedOver &other) : m_call((VH_TAKE_OVER(&other), other.m_call)) { VH_HAND_OVER(this); }
    THandedOver(THandedOver &&other) noexcept : m_call((VH_TAKE_OVER(&other), std::move(other.m_call)))
    {
        VH_HAND_OVER(this);
    }
    THandedOver &operator=(const THandedOver &) = delete;
    THandedOver &operator=(THandedOver &&) = delete;
    ~THandedOver() { VH_TAKE_OVER(this); }

    auto operator()() -> decltype(std::declval<F &>()())
    {
        VH_TAKE_OVER(this);
        return m_call();
    }

private:
    F m_call;
};

template <class F>
THandedOver<std::decay_t<F>> HandedOver(F &&call)
{
    return THandedOver<std::decay_t<F>>(std::forward<F>(call));
}
#else
template <class F>
std::decay_t<F> HandedOver(F &&call)
{
    return std::forward<F>(call);
}
#endif
