#pragma once

// While it lives, every thread of the process (and each thread they start) runs on the processor
// the constructing thread is on; the threads' own sets come back at the end. A benchmark of a
// call that crosses threads uses it to time the work alone: on a virtual machine, waking a thread
// on another, idle processor can cost tens of microseconds, and whether the kernel puts the two
// threads of a call on one processor differs from run to run and from one side to the other.

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdlib>
#include <utility>
#include <vector>

class OneProcessorScope
{
public:
    OneProcessorScope()
    {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        for (const pid_t thread : Threads()) {
            cpu_set_t own;
            if (sched_getaffinity(thread, sizeof own, &own) != 0)
                continue;
            if (sched_setaffinity(thread, sizeof one, &one) == 0)
                m_saved.emplace_back(thread, own);
        }
    }
    ~OneProcessorScope()
    {
        for (const auto &[thread, own] : m_saved)
            sched_setaffinity(thread, sizeof own, &own);
    }
    OneProcessorScope(const OneProcessorScope &) = delete;
    OneProcessorScope &operator=(const OneProcessorScope &) = delete;

private:
    static std::vector<pid_t> Threads()
    {
        std::vector<pid_t> threads;
        if (DIR *tasks = opendir("/proc/self/task")) {
            while (const dirent *entry = readdir(tasks)) {
                if (entry->d_name[0] != '.')
                    threads.push_back(pid_t(std::atoi(entry->d_name)));
            }
            closedir(tasks);
        }
        return threads;
    }

    std::vector<std::pair<pid_t, cpu_set_t>> m_saved;
};
