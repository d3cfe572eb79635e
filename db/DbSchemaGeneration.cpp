/*
 * Keeps the count in one atomic, so threads read and raise it lock-free.
 */
#include "db/DbSchemaGeneration.h"

#include <atomic>

namespace {

std::atomic<quint64> g_schemaGeneration{0};

} // namespace

quint64 DbSchemaGeneration()
{
    return g_schemaGeneration.load();
}

void RaiseDbSchemaGeneration()
{
    ++g_schemaGeneration;
}
