#pragma once

// The HTTP connections open from each client address, at most a limit from one: a connection past
// it is refused as it is accepted, before it takes one of the service's threads, so that one
// address (clients that send their requests a byte at a time, or never finish them) cannot take
// every thread. Thread-safe.

#include <QString>

#include <mutex>
#include <string>
#include <unordered_map>

class TRpcHttpGate
{
public:
    // limit: the most connections from one address; 0 or less: no limit.
    explicit TRpcHttpGate(int limit) : m_limit(limit) {}

    // Counts a connection from the address; false (nothing counted) past the limit.
    bool enter(const std::string &address);
    // A connection that enter() counted has closed.
    void leave(const std::string &address);
    int openFrom(const std::string &address) const;
    int limit() const { return m_limit; }

    // What a refused client is told, in both languages (it has not chosen one yet).
    QString refusalText(const std::string &address) const;

private:
    const int m_limit;
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, int> m_open;
};
