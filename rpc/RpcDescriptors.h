#pragma once

// The process's open descriptors and their limit, for the bounds that keep descriptors in
// reserve (new sessions, spooled values).

namespace rpc {

// The descriptors the process has open (the entries of /proc/self/fd); 0 when it cannot tell.
int OpenDescriptors();
// The process's open-file limit; the largest int when it has none.
int DescriptorLimit();

} // namespace rpc
