#pragma once

// The process's open descriptors and their limit, for the bounds that keep descriptors in
// reserve (new sessions, spooled values), and the news that one has been freed, for the
// listeners that wait for one.

#include <functional>
#include <map>
#include <mutex>

namespace rpc {

// The descriptors the process has open (the entries of /proc/self/fd); 0 when it cannot tell.
int OpenDescriptors();
// The process's open-file limit; the largest int when it has none.
int DescriptorLimit();

// Tells whoever waits for a descriptor (a listener the system refused a connection for want of
// one) that a connection of the server has closed its own. Thread-safe.
class TDescriptorsFreed
{
public:
    // wake runs, under the object's lock and on the thread that closed the connection, at each
    // freed() until unwatch(): it only tells its listener (queues a call, writes a wake-up) and
    // neither watches nor unwatches.
    int watch(std::function<void()> wake);
    void unwatch(int id);
    void freed() const;

private:
    mutable std::mutex m_mutex;
    std::map<int, std::function<void()>> m_wakes;
    int m_nextId = 0;
};

} // namespace rpc
