#pragma once

// What the unused rpc.putPart parts of all sessions together may hold (docs/wire.md, "Limits and
// timeouts"): characters in memory, bytes spooled to disk, the free disk space spooling leaves,
// and the descriptors spooled values may take. One budget is shared by every session of the
// server; each value charges it as it grows and gives its charge back when it goes. The sessions
// of one owner (a user of a database) together get at most a share of each total by the rule of
// RpcShares.h, and never more than a percentage of it, so that the users' parked parts always
// leave one more user room.

#include "core/Server_Limits.h"
#include "rpc/RpcShares.h"

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <utility>

namespace rpc {

// Characters of unused parts held in memory by all sessions: 256 MiB as UTF-16.
inline constexpr qint64 DefaultPartsInMemoryTotal = ServerLimitDefault(TServerLimit::MaxPartsInMemory);
// Bytes of unused parts spooled to disk by all sessions: room for a few files of some 1.5 GB.
inline constexpr qint64 DefaultPartsOnDiskTotal = ServerLimitDefault(TServerLimit::MaxSpooledBytes);
// Free space spooling never takes on the temporary folder's disk.
inline constexpr qint64 DefaultSpoolFreeDiskFloor = ServerLimitDefault(TServerLimit::SpoolFreeDiskFloor);
// The percentage of each total that the sessions of one owner may hold together at most, however
// few others hold some (the share rule of RpcShares.h bounds it further).
inline constexpr int DefaultOwnerSharePercent = int(ServerLimitDefault(TServerLimit::PartsUserShare));

struct TRpcPartTotals
{
    qint64 InMemory = DefaultPartsInMemoryTotal; // characters; 0 or less: no total
    qint64 OnDisk = DefaultPartsOnDiskTotal; // bytes; 0 or less: no total
    qint64 FreeDiskFloor = DefaultSpoolFreeDiskFloor; // bytes; 0 or less: none
    // The server's descriptor reserve: a spooled value's file is opened only while twice as many
    // descriptors stay free (the reserve for the databases and running sessions, and as many
    // again for new sessions). 0 or less: not checked.
    int DescriptorReserve = 0;
    // The percentage of the memory and disk totals one owner's sessions may hold together at most,
    // besides the share rule; 0 or 100 and more: the share rule alone.
    int OwnerSharePercent = DefaultOwnerSharePercent;
};

// Thread-safe. A charge that the share rule refuses (past the owner's share of a total, or past
// what all owners may hold of it), or past the owner's percentage, raises ERpcError
// (-32602) with a text, in the session's language, that names the limit. An owner is any text
// that names whose sessions hold the parts together.
class TRpcPartBudget
{
public:
    void setTotals(const TRpcPartTotals &totals);
    TRpcPartTotals totals() const;

    void takeMemory(const QString &owner, qint64 characters);
    void giveMemory(const QString &owner, qint64 characters);
    // Bytes about to be written to a spool file in the folder, whose disk must keep the floor. The
    // free space is read before the budget's lock is taken; what other callers took after the
    // reading counts against it, so two callers never both pass the floor on one reading.
    void takeDisk(const QString &owner, qint64 bytes, const QString &folder);
    void giveDisk(const QString &owner, qint64 bytes);
    // Before a spool file is opened: raises when it would leave too few descriptors free.
    void checkDescriptors() const;

    qint64 inMemory() const;
    qint64 onDisk() const;
    // What the owner's sessions hold together.
    qint64 inMemoryOf(const QString &owner) const;
    qint64 onDiskOf(const QString &owner) const;

    // What reads the free bytes of a folder's disk (QStorageInfo's reading unless set); for tests.
    using TFreeSpaceReader = std::function<qint64(const QString &folder)>;
    void setFreeSpaceReader(TFreeSpaceReader reader);

private:
    struct THeld
    {
        qint64 InMemory = 0;
        qint64 OnDisk = 0;
    };
    // Under the lock: the owner's percentage of a total (0: none), the percentage itself (0:
    // none), and the share rule for a charge of memory or disk.
    qint64 ceilingOf(qint64 total) const;
    int sharePercent() const;
    TShareCheck checkShare(const QString &owner, bool inMemory, qint64 amount) const;
    void forgetIfEmpty(const QString &owner);

    mutable std::mutex m_mutex;
    TRpcPartTotals m_totals;
    qint64 m_inMemory = 0;
    qint64 m_onDisk = 0;
    // Every byte takeDisk ever granted: what was granted between a free-space reading and the
    // decision on it is the difference of two values of this count.
    qint64 m_diskGranted = 0;
    QHash<QString, THeld> m_byOwner;
    TFreeSpaceReader m_freeSpace;
};

// What one value holds of a budget, for its owner; given back when the charge goes. Move-only.
// Without a budget it counts nothing.
class TRpcPartCharge
{
public:
    explicit TRpcPartCharge(TRpcPartBudget *budget = nullptr, QString owner = QString())
        : m_budget(budget),
          m_owner(std::move(owner))
    {}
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
    QString m_owner;
    qint64 m_memory = 0;
    qint64 m_disk = 0;
};

} // namespace rpc
