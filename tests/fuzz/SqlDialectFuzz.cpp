// The SQL dialect step on any text: the scan must cover the text without gaps, the server
// engine's rewrite must leave literals and comments as they are, and cutting a script into
// statements must not fail.

#include "db/SqlDialect.h"
#include "db/SqlText.h"
#include "tests/fuzz/FuzzTarget.h"

#include <QString>

namespace {

// The literal and comment segments of the text, in order.
QStringList Untouchable(const QString &sql)
{
    QStringList kept;
    for (const TSqlSegment &segment : ScanSql(sql)) {
        if (segment.kind == TSqlSegmentKind::Literal || segment.kind == TSqlSegmentKind::LineComment
            || segment.kind == TSqlSegmentKind::BlockComment || segment.kind == TSqlSegmentKind::DollarQuoted)
            kept.append(sql.mid(segment.start, segment.length));
    }
    return kept;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype covered = 0;
    for (const TSqlSegment &segment : ScanSql(sql)) {
        FuzzCheck(segment.start == covered && segment.length > 0, "the segments leave a gap or overlap");
        covered += segment.length;
    }
    FuzzCheck(covered == sql.size(), "the segments do not cover the text");

    const QString prepared = DialectFor(DbEngine::Postgres).prepareSql(sql);
    FuzzCheck(Untouchable(prepared) == Untouchable(sql), "the rewrite changed a literal or a comment");
    SplitSqlStatements(sql);
    StripSqlComments(sql);
    return 0;
}
