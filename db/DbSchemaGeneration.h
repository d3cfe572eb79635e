#pragma once

// The process's schema generation: raised by every statement of the process that changes a
// schema, on any connection. What was learnt of a schema (kept statements, catalogue facts, the
// in-memory copy of the tables) before a change shows by an older number.

#include <QtGlobal>

quint64 DbSchemaGeneration();
void RaiseDbSchemaGeneration();
