#include "support/WriterWaits.h"

#include "db/DbConnection.h"
#include "db/DbWriteQueue.h"
#include "db/SqlDialect.h"
#include "support/TestSupport.h"

namespace vhtest {

bool WaitUntilAWriterWaits(const TDbParams &params, int timeoutMs)
{
    if (params.engine == DbEngine::Sqlite) {
        const QString key = DialectFor(params.engine).writeQueueKey(params);
        return WaitUntil([&] { return TDbWriteQueue::waiting(key) > 0; }, timeoutMs);
    }
    TDbConnection looking(params);
    return WaitUntil(
        [&] {
            return looking
                       .scalar(
                           QStringLiteral("SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                          "WHERE NOT l.granted AND a.datname = current_database()"))
                       .toInt()
                > 0;
        },
        timeoutMs);
}

} // namespace vhtest
