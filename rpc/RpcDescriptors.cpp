/*
 * Counts the process's open descriptors, reads their limit, and keeps numbered callbacks that run
 * when a descriptor is reported freed.
 */
#include "rpc/RpcDescriptors.h"

#include <dirent.h>
#include <sys/resource.h>

#include <algorithm>
#include <limits>

namespace rpc {

int OpenDescriptors()
{
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    int entries = 0;
    // The entries "." and ".." are no descriptors.
    while (const dirent *entry = ::readdir(dir))
        entries += entry->d_name[0] == '.' ? 0 : 1;
    ::closedir(dir);
    return entries - 1; // the one that lists the folder
}

int DescriptorLimit()
{
    rlimit limit{};
    // A failed query counts as no limit.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return int(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<int>::max())));
}

} // namespace rpc

namespace rpc {

int TDescriptorsFreed::watch(std::function<void()> wake)
{
    const std::lock_guard lock(m_mutex);
    m_wakes.emplace(++m_nextId, std::move(wake));
    return m_nextId;
}

void TDescriptorsFreed::unwatch(int id)
{
    // freed() holds this lock while the wakes run, so once unwatch returns, that wake is neither
    // running nor able to start.
    const std::lock_guard lock(m_mutex);
    m_wakes.erase(id);
}

void TDescriptorsFreed::freed() const
{
    const std::lock_guard lock(m_mutex);
    for (const auto &[id, wake] : m_wakes)
        wake();
}

} // namespace rpc
