/*
 * One mutex keeps the flag, the eventfd and the map of wakes in step, so a stop reaches threads
 * that test, poll or sleep. onRaise files a wake under a fresh id, and its TWaker erases that id
 * when it goes, so the signal must outlive its wakers.
 */
#include "core/Server_Stop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <utility>

TStopSignal::TWaker::TWaker(TWaker &&other) noexcept
    : m_signal(std::exchange(other.m_signal, nullptr)),
      m_id(std::exchange(other.m_id, 0))
{}

TStopSignal::TWaker &TStopSignal::TWaker::operator=(TWaker &&other) noexcept
{
    if (this != &other) {
        // Drops the old registration first; overwritten, its id would be lost and its wake would
        // stay in the map.
        reset();
        m_signal = std::exchange(other.m_signal, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void TStopSignal::TWaker::reset()
{
    if (!m_signal)
        return;
    const std::lock_guard lock(m_signal->m_mutex);
    m_signal->m_wakes.erase(m_id);
    m_signal = nullptr;
}

TStopSignal::TStopSignal() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{}

TStopSignal::~TStopSignal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TStopSignal::raise()
{
    const std::lock_guard lock(m_mutex);
    if (m_raised.exchange(true))
        return;
    if (m_fd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_fd, &one, sizeof one);
    }
    for (const auto &[id, wake] : m_wakes)
        wake();
}

void TStopSignal::reset()
{
    const std::lock_guard lock(m_mutex);
    m_raised.store(false);
    if (m_fd >= 0) {
        // One read brings the counter back to 0; unraised, it fails at once instead of blocking
        // (EFD_NONBLOCK).
        uint64_t value = 0;
        [[maybe_unused]] const ssize_t got = ::read(m_fd, &value, sizeof value);
    }
}

TStopSignal::TWaker TStopSignal::onRaise(std::function<void()> wake)
{
    const std::lock_guard lock(m_mutex);
    if (m_raised)
        wake();
    const quint64 id = m_nextId++;
    m_wakes.emplace(id, std::move(wake));
    return TWaker(this, id);
}
