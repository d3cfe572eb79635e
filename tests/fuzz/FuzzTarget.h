#pragma once

// The entry every fuzz target defines: libFuzzer calls it with each input it makes, and the
// replay program of the default test run calls it with each saved input of the target's corpus.
// An input the code refuses with an exception is a normal outcome; a crash, a sanitizer report
// or a failed check (FuzzCheck) is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Ends the run with the message when a property of the decoded value does not hold.
inline void FuzzCheck(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}
