#pragma once
#include <QElapsedTimer>

// Handles the GUI thread's pending messages from inside a loop that runs for a long time and
// must stay answerable, as cheaply as possible when nothing waits. Asking the event loop to
// process costs a system call (its poll) even when nothing is there; so the loop's event
// dispatcher is asked first whether anything waits (input, posted events, a due timer, a wake-up
// from another thread), which it can tell without one, and only then to process. What only a
// poll can tell (a socket the program watches) is handled at least every few milliseconds.
// Where the dispatcher cannot be asked, every call processes.
class PendingMessages
{
public:
    PendingMessages();

    // Lets the application handle all pending messages, if any wait.
    void handle();

private:
    bool anythingWaits();

    // The dispatcher's main context when it can be asked, else null.
    void* context_ = nullptr;
    QElapsedTimer sinceProcessed_;
};
