/*
 * A Qt message handler counts the messages that hold one of a few ownership phrases and passes
 * each message on to the handler before it. Counter and saved handler are shared by the process,
 * so objects must not overlap in time.
 */
#include "support/ThreadOwnership.h"

#include <QString>

#include <atomic>

namespace vhtest {

namespace {

// Atomic because Qt runs the handler on whichever thread logs the message.
std::atomic<int> ownershipMessages{0};
QtMessageHandler previousHandler = nullptr;

void NoteOwnershipMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static const char *const Phrases[] = {"does not own", "does not belong", "still owns", "could not be let go of",
                                          "could not be moved"};
    for (const char *phrase : Phrases) {
        if (message.contains(QLatin1StringView(phrase))) {
            ownershipMessages.fetch_add(1);
            // A message that holds several phrases counts once.
            break;
        }
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

ThreadOwnershipMessages::ThreadOwnershipMessages()
{
    ownershipMessages.store(0);
    previousHandler = qInstallMessageHandler(NoteOwnershipMessage);
}

ThreadOwnershipMessages::~ThreadOwnershipMessages()
{
    qInstallMessageHandler(previousHandler);
}

int ThreadOwnershipMessages::count() const
{
    return ownershipMessages.load();
}

} // namespace vhtest
