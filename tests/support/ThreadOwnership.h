#pragma once

#include <QtGlobal>

namespace vhtest {

// Counts, for the life of the object, the messages that say a database connection was used,
// taken or closed by a thread that does not own it (the other messages go on as before).
class ThreadOwnershipMessages
{
public:
    ThreadOwnershipMessages();
    ~ThreadOwnershipMessages();
    ThreadOwnershipMessages(const ThreadOwnershipMessages &) = delete;
    ThreadOwnershipMessages &operator=(const ThreadOwnershipMessages &) = delete;

    int count() const;
};

} // namespace vhtest
