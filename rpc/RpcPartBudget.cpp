#include "rpc/RpcPartBudget.h"

#include "core/Common_Types_Services.h"
#include "rpc/RpcDescriptors.h"
#include "rpc/RpcError.h"
#include "rpc/RpcMessage.h"

#include <QStorageInfo>

namespace rpc {

namespace {

[[noreturn]] void Refuse(const QString &arabic, const QString &english)
{
    throw ERpcError(
        TRpcErrorCode::InvalidParams,
        BiText(PutPartMethod + QStringLiteral(": ") + arabic + QStringLiteral("؛ حذفت أجزاء الجلسة غير المستخدمة كلها"),
               PutPartMethod + QStringLiteral(": ") + english
                   + QStringLiteral("; the session's unused parts were all dropped")));
}

// Refuses a part past the owner's share of a total: of memory (characters) or of disk (bytes).
[[noreturn]] void RefuseShare(bool inMemory, qint64 share, int percent, qint64 total)
{
    Refuse(QStringLiteral("الأجزاء غير المستخدمة لجلسات المستخدم %1 تتجاوز حصته %2 %3 (%4% من %5)")
               .arg(inMemory ? QStringLiteral("المحفوظة في الذاكرة") : QStringLiteral("المحفوظة على القرص"))
               .arg(share)
               .arg(inMemory ? QStringLiteral("حرفا") : QStringLiteral("بايت"))
               .arg(percent)
               .arg(total),
           QStringLiteral("the unused parts of the user's sessions %1 would pass the user's share of %2 %3 (%4% of %5)")
               .arg(inMemory ? QStringLiteral("kept in memory") : QStringLiteral("spooled to disk"))
               .arg(share)
               .arg(inMemory ? QStringLiteral("characters") : QStringLiteral("bytes"))
               .arg(percent)
               .arg(total));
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

qint64 TRpcPartBudget::shareOf(qint64 total) const
{
    const int percent = m_totals.OwnerSharePercent;
    return percent > 0 && percent < 100 ? total * percent / 100 : total;
}

void TRpcPartBudget::forgetIfEmpty(const QString &owner)
{
    const auto held = m_byOwner.constFind(owner);
    if (held != m_byOwner.constEnd() && held->InMemory <= 0 && held->OnDisk <= 0)
        m_byOwner.erase(held);
}

void TRpcPartBudget::takeMemory(const QString &owner, qint64 characters)
{
    const std::lock_guard lock(m_mutex);
    if (m_totals.InMemory > 0 && m_inMemory + characters > m_totals.InMemory)
        Refuse(QStringLiteral("الأجزاء غير المستخدمة لكل الجلسات المحفوظة في الذاكرة تتجاوز %1 حرفا")
                   .arg(m_totals.InMemory),
               QStringLiteral("the unused parts of all sessions kept in memory would pass %1 characters")
                   .arg(m_totals.InMemory));
    const qint64 share = shareOf(m_totals.InMemory);
    THeld &held = m_byOwner[owner];
    if (m_totals.InMemory > 0 && held.InMemory + characters > share) {
        forgetIfEmpty(owner);
        RefuseShare(true, share, m_totals.OwnerSharePercent, m_totals.InMemory);
    }
    held.InMemory += characters;
    m_inMemory += characters;
}

void TRpcPartBudget::giveMemory(const QString &owner, qint64 characters)
{
    const std::lock_guard lock(m_mutex);
    m_inMemory -= characters;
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
    const TFreeSpaceReader reader = m_freeSpace;
    lock.unlock();
    const qint64 available = !checkFloor ? 0 : reader ? reader(folder) : QStorageInfo(folder).bytesAvailable();
    lock.lock();

    if (m_totals.OnDisk > 0 && m_onDisk + bytes > m_totals.OnDisk)
        Refuse(
            QStringLiteral("الأجزاء غير المستخدمة لكل الجلسات المحفوظة على القرص تتجاوز %1 بايت").arg(m_totals.OnDisk),
            QStringLiteral("the unused parts of all sessions spooled to disk would pass %1 bytes")
                .arg(m_totals.OnDisk));
    const qint64 share = shareOf(m_totals.OnDisk);
    THeld &held = m_byOwner[owner];
    if (m_totals.OnDisk > 0 && held.OnDisk + bytes > share) {
        forgetIfEmpty(owner);
        RefuseShare(false, share, m_totals.OwnerSharePercent, m_totals.OnDisk);
    }
    const qint64 grantedSince = m_diskGranted - grantedBefore;
    if (checkFloor && m_totals.FreeDiskFloor > 0 && available - grantedSince - bytes < m_totals.FreeDiskFloor) {
        forgetIfEmpty(owner);
        Refuse(QStringLiteral("حفظ الجزء يترك على قرص %2 أقل من %1 بايت فارغة").arg(m_totals.FreeDiskFloor).arg(folder),
               QStringLiteral("spooling the part would leave less than %1 bytes free on the disk of %2")
                   .arg(m_totals.FreeDiskFloor)
                   .arg(folder));
    }
    held.OnDisk += bytes;
    m_onDisk += bytes;
    m_diskGranted += bytes;
}

void TRpcPartBudget::giveDisk(const QString &owner, qint64 bytes)
{
    const std::lock_guard lock(m_mutex);
    m_onDisk -= bytes;
    m_byOwner[owner].OnDisk -= bytes;
    forgetIfEmpty(owner);
}

void TRpcPartBudget::checkDescriptors() const
{
    const int reserve = totals().DescriptorReserve;
    if (reserve <= 0)
        return;
    const int limit = DescriptorLimit();
    if (limit - OpenDescriptors() - 1 < 2 * reserve)
        Refuse(QStringLiteral("نفدت الملفات المفتوحة لدى الخادم: حفظ الجزء في ملف يترك أقل من %1 من حده الأقصى %2")
                   .arg(2 * reserve)
                   .arg(limit),
               QStringLiteral("the server is short of open files: spooling the part to a file would leave fewer than "
                              "%1 of its limit of %2 free")
                   .arg(2 * reserve)
                   .arg(limit));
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

void TRpcPartCharge::release()
{
    giveMemory(m_memory);
    giveAllDisk();
}

} // namespace rpc
