#pragma once

// What the unused rpc.putPart parts of all sessions together may hold (docs/wire.md, "Limits and
// timeouts"): characters in memory, bytes spooled to disk, the free disk space spooling leaves,
// and the descriptors spooled values may take. One budget is shared by every session of the
// server; each value charges it as it grows and gives its charge back when it goes.

#include <QString>

#include <mutex>

namespace rpc {

// Characters of unused parts held in memory by all sessions: 256 MiB as UTF-16.
inline constexpr qint64 DefaultPartsInMemoryTotal = qint64(128) * 1024 * 1024;
// Bytes of unused parts spooled to disk by all sessions: room for a few files of some 1.5 GB.
inline constexpr qint64 DefaultPartsOnDiskTotal = qint64(8) * 1024 * 1024 * 1024;
// Free space spooling never takes on the temporary folder's disk.
inline constexpr qint64 DefaultSpoolFreeDiskFloor = qint64(1024) * 1024 * 1024;

struct TRpcPartTotals
{
    qint64 InMemory = DefaultPartsInMemoryTotal;     // characters; 0 or less: no total
    qint64 OnDisk = DefaultPartsOnDiskTotal;         // bytes; 0 or less: no total
    qint64 FreeDiskFloor = DefaultSpoolFreeDiskFloor; // bytes; 0 or less: none
    // The server's descriptor reserve: a spooled value's file is opened only while twice as many
    // descriptors stay free (the reserve for the databases and running sessions, and as many
    // again for new sessions). 0 or less: not checked.
    int DescriptorReserve = 0;
};

// Thread-safe. A charge that would pass a total raises ERpcError (-32602) with a text, in the
// session's language, that names the limit.
class TRpcPartBudget
{
public:
    void setTotals(const TRpcPartTotals &totals);
    TRpcPartTotals totals() const;

    void takeMemory(qint64 characters);
    void giveMemory(qint64 characters);
    // Bytes about to be written to a spool file in the folder, whose disk must keep the floor.
    void takeDisk(qint64 bytes, const QString &folder);
    void giveDisk(qint64 bytes);
    // Before a spool file is opened: raises when it would leave too few descriptors free.
    void checkDescriptors() const;

    qint64 inMemory() const;
    qint64 onDisk() const;

private:
    mutable std::mutex m_mutex;
    TRpcPartTotals m_totals;
    qint64 m_inMemory = 0;
    qint64 m_onDisk = 0;
};

// What one value holds of a budget; given back when the charge goes. Move-only. Without a
// budget it counts nothing.
class TRpcPartCharge
{
public:
    explicit TRpcPartCharge(TRpcPartBudget *budget = nullptr) : m_budget(budget) {}
    ~TRpcPartCharge() { release(); }
    TRpcPartCharge(TRpcPartCharge &&other) noexcept;
    TRpcPartCharge &operator=(TRpcPartCharge &&other) noexcept;
    TRpcPartCharge(const TRpcPartCharge &) = delete;
    TRpcPartCharge &operator=(const TRpcPartCharge &) = delete;

    TRpcPartBudget *budget() const { return m_budget; }
    void takeMemory(qint64 characters);
    void giveMemory(qint64 characters);
    void takeDisk(qint64 bytes, const QString &folder);
    void giveAllDisk();
    void checkDescriptors() const;
    void release();

private:
    TRpcPartBudget *m_budget = nullptr;
    qint64 m_memory = 0;
    qint64 m_disk = 0;
};

} // namespace rpc
