/*
 * Counts parked parts against shared totals and raises an error on refusal, so code after a
 * successful take can rely on the amount being counted. A TRpcPartCharge forwards each take to the
 * shared TRpcPartBudget, which checks it under its mutex before changing a counter; the charge
 * adds to its own tally only when no exception came. Those tallies are what it gives back on
 * release, so the budget must outlive it. The descriptor check reserves nothing and stands apart
 * from the two takes.
 */
#include "rpc/RpcPartBudget.h"

#include "core/Common_Types_Services.h"
#include "core/Server_Texts.h"
#include "rpc/RpcDescriptors.h"
#include "rpc/RpcError.h"
#include "rpc/RpcMessage.h"

#include <QStorageInfo>

namespace rpc {

namespace {

// Callers in the budget may throw from here with the mutex held: their guards unlock it as the
// exception unwinds, and no counter has changed by then.
[[noreturn]] void Refuse(const QString &reason)
{
    throw ERpcError(TRpcErrorCode::InvalidParams, SvrText(TSvrText::PartRefused, PutPartMethod, reason));
}

// Refuses a part by the share rule (RpcShares.h): past the owner's share of a total, or past what
// all owners may hold of it; of memory (characters) or of disk (bytes). percent: the owner's
// ceiling as a percentage of the total, 0 for none.
[[noreturn]] void RefuseShare(bool inMemory, const TShareCheck &check, int percent, qint64 total)
{
    const QString where = SvrText(inMemory ? TSvrText::PartsKeptInMemory : TSvrText::PartsSpooledToDisk);
    const QString unit = SvrText(inMemory ? TSvrText::PartsCharacters : TSvrText::PartsBytes);
    if (check.Verdict == TShareCheck::PastTotal)
        Refuse(SvrText(TSvrText::PartsPastAllSessions, where, check.AllMay, total, unit));
    // The percentage when it is what bounds the owner, else the users sharing the total.
    const bool byPercent = percent > 0 && total * percent / 100 == check.Share;
    // With a total of 1000 at 25 percent, a share of 250 is explained by the percentage, while a
    // share of 200 is explained by the number of holders.
    const QString of = byPercent ? SvrText(TSvrText::PartsPercentOf, percent, total)
                                 : SvrText(TSvrText::PartsSharedByUsers, total, check.Holders);
    Refuse(SvrText(TSvrText::PartsPastUserShare, where, check.Share, unit, of));
}

} // namespace

void TRpcPartBudget::setTotals(const TRpcPartTotals &totals)
{
    const std::lock_guard lock(m_mutex);
    m_totals = totals;
}

TRpcPartTotals TRpcPartBudget::totals() const
{
    const std::lock_guard lock(m_mutex);
    return m_totals;
}

// RefuseShare repeats this formula and compares the result with the share, so both must round
// alike: 25 percent of 1050 is 262 in each.
qint64 TRpcPartBudget::ceilingOf(qint64 total) const
{
    const int percent = m_totals.OwnerSharePercent;
    return percent > 0 && percent < 100 ? total * percent / 100 : 0;
}

int TRpcPartBudget::sharePercent() const
{
    const int percent = m_totals.OwnerSharePercent;
    return percent > 0 && percent < 100 ? percent : 0;
}

TShareCheck TRpcPartBudget::checkShare(const QString &owner, bool inMemory, qint64 amount) const
{
    int others = 0;
    // Only owners holding some of the same kind count: one with bytes on disk but nothing in
    // memory does not narrow the shares of memory. The table's size would not do here, as an entry
    // covers both kinds.
    for (auto it = m_byOwner.cbegin(); it != m_byOwner.cend(); ++it)
        others += it.key() != owner && (inMemory ? it->InMemory : it->OnDisk) > 0 ? 1 : 0;
    const THeld held = m_byOwner.value(owner);
    const qint64 total = inMemory ? m_totals.InMemory : m_totals.OnDisk;
    return CheckShare(total, inMemory ? m_inMemory : m_onDisk, others, inMemory ? held.InMemory : held.OnDisk, amount,
                      ceilingOf(total));
}

// An entry goes only when both amounts are used up, since erasing it earlier would lose what the
// owner still holds of the other kind. Without this the table would keep every owner ever seen.
void TRpcPartBudget::forgetIfEmpty(const QString &owner)
{
    const auto held = m_byOwner.constFind(owner);
    if (held != m_byOwner.constEnd() && held->InMemory <= 0 && held->OnDisk <= 0)
        m_byOwner.erase(held);
}

void TRpcPartBudget::takeMemory(const QString &owner, qint64 characters)
{
    const std::lock_guard lock(m_mutex);
    if (const TShareCheck check = checkShare(owner, true, characters); check.Verdict != TShareCheck::Accepted)
        RefuseShare(true, check, sharePercent(), m_totals.InMemory);
    m_byOwner[owner].InMemory += characters;
    m_inMemory += characters;
}

void TRpcPartBudget::giveMemory(const QString &owner, qint64 characters)
{
    const std::lock_guard lock(m_mutex);
    m_inMemory -= characters;
    // The lookup creates an entry for an owner that has none, as when an empty charge is released
    // with 0; forgetIfEmpty removes it again at once.
    m_byOwner[owner].InMemory -= characters;
    forgetIfEmpty(owner);
}

void TRpcPartBudget::takeDisk(const QString &owner, qint64 bytes, const QString &folder)
{
    // The disk's free space is read outside the lock (a statfs may wait on the disk); the grants
    // made meanwhile are not in the reading yet, so they count against it below.
    std::unique_lock lock(m_mutex);
    const bool checkFloor = m_totals.FreeDiskFloor > 0;
    const qint64 grantedBefore = m_diskGranted;
    // Copied under the lock, because setFreeSpaceReader may replace the member while this call is
    // reading the disk.
    const TFreeSpaceReader reader = m_freeSpace;
    lock.unlock();
    // QStorageInfo gives -1 for a folder whose volume it cannot determine, which falls below any
    // floor and so refuses the part.
    const qint64 available = !checkFloor ? 0 : reader ? reader(folder) : QStorageInfo(folder).bytesAvailable();
    lock.lock();

    // The share is judged only after locking again, since other calls may have charged the budget
    // or changed the totals during the reading.
    if (const TShareCheck check = checkShare(owner, false, bytes); check.Verdict != TShareCheck::Accepted)
        RefuseShare(false, check, sharePercent(), m_totals.OnDisk);
    const qint64 grantedSince = m_diskGranted - grantedBefore;
    // With a floor of 100, a reading of 150 and 30 granted meanwhile, a request for 30 leaves 90
    // and is refused; on the reading alone it would leave 120 and pass. If the floor was off at
    // the start there is no reading to compare, so the test is skipped even when a floor has been
    // set since.
    if (checkFloor && m_totals.FreeDiskFloor > 0 && available - grantedSince - bytes < m_totals.FreeDiskFloor) {
        Refuse(SvrText(TSvrText::PartsPastDiskFloor, m_totals.FreeDiskFloor, folder));
    }
    m_byOwner[owner].OnDisk += bytes;
    m_onDisk += bytes;
    m_diskGranted += bytes;
}

void TRpcPartBudget::giveDisk(const QString &owner, qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    // m_diskGranted is left alone: if it went down here, bytes given back during another call's
    // reading could cancel out a grant that call has to count.
    m_onDisk -= bytes;
    m_byOwner[owner].OnDisk -= bytes;
    forgetIfEmpty(owner);
}

void TRpcPartBudget::checkDescriptors() const
{
    // totals() takes the mutex itself, and it is not recursive, so this method must not be called
    // with the lock held.
    const int reserve = totals().DescriptorReserve;
    if (reserve <= 0)
        return;
    const int limit = DescriptorLimit();
    // The 1 is the file about to be opened. With a limit of 1024 and a reserve of 100, 823 open
    // descriptors leave 200 and pass, while 824 leave 199 and are refused.
    if (limit - OpenDescriptors() - 1 < 2 * reserve)
        Refuse(SvrText(TSvrText::PartsPastDescriptors, 2 * reserve, limit));
}

void TRpcPartBudget::setFreeSpaceReader(TFreeSpaceReader reader)
{
    const std::lock_guard lock(m_mutex);
    m_freeSpace = std::move(reader);
}

qint64 TRpcPartBudget::inMemory() const
{
    const std::lock_guard lock(m_mutex);
    return m_inMemory;
}

qint64 TRpcPartBudget::onDisk() const
{
    const std::lock_guard lock(m_mutex);
    return m_onDisk;
}

qint64 TRpcPartBudget::inMemoryOf(const QString &owner) const
{
    const std::lock_guard lock(m_mutex);
    return m_byOwner.value(owner).InMemory;
}

qint64 TRpcPartBudget::onDiskOf(const QString &owner) const
{
    const std::lock_guard lock(m_mutex);
    return m_byOwner.value(owner).OnDisk;
}

// The source keeps its budget and owner but holds nothing, so its destructor gives back zero and
// it can still be charged again.
TRpcPartCharge::TRpcPartCharge(TRpcPartCharge &&other) noexcept
    : m_budget(other.m_budget),
      m_owner(other.m_owner),
      m_memory(other.m_memory),
      m_disk(other.m_disk)
{
    other.m_memory = 0;
    other.m_disk = 0;
}

TRpcPartCharge &TRpcPartCharge::operator=(TRpcPartCharge &&other) noexcept
{
    if (this != &other) {
        release();
        m_budget = other.m_budget;
        m_owner = other.m_owner;
        m_memory = other.m_memory;
        m_disk = other.m_disk;
        other.m_memory = 0;
        other.m_disk = 0;
    }
    return *this;
}

void TRpcPartCharge::takeMemory(qint64 characters)
{
    if (m_budget)
        m_budget->takeMemory(m_owner, characters);
    m_memory += characters;
}

void TRpcPartCharge::giveMemory(qint64 characters)
{
    // Giving back more than this charge holds would eat into what the owner's other values have
    // charged.
    characters = std::min(characters, m_memory);
    if (m_budget)
        m_budget->giveMemory(m_owner, characters);
    m_memory -= characters;
}

void TRpcPartCharge::takeDisk(qint64 bytes, const QString &folder)
{
    if (m_budget)
        m_budget->takeDisk(m_owner, bytes, folder);
    m_disk += bytes;
}

void TRpcPartCharge::giveAllDisk()
{
    if (m_budget)
        m_budget->giveDisk(m_owner, m_disk);
    m_disk = 0;
}

void TRpcPartCharge::checkDescriptors() const
{
    if (m_budget)
        m_budget->checkDescriptors();
}

// Both tallies end at zero while budget and owner stay, so a second release, such as the
// destructor's, changes no counter.
void TRpcPartCharge::release()
{
    giveMemory(m_memory);
    giveAllDisk();
}

} // namespace rpc
