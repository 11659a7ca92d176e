#pragma once
#include <QString>
#include <cstdint>

// What a download tells the one who started it, and what it asks of them. The wizard shows the
// progress and the log lines in its window and lets the user abort; tests record them.
class DownloadObserver
{
public:
    virtual ~DownloadObserver() = default;

    // A download begins: an abort asked for before it no longer counts.
    virtual void downloadStarts() = 0;
    // Asked before each block and during every wait: true ends the file in progress.
    virtual bool aborted() = 0;
    // After each block written to the local file: the length of the part the server announced
    // and the bytes of it received so far. The observer may handle the user's input here, which
    // is how an abort comes in.
    virtual void progress(std::int32_t partSize, std::int32_t recvSize) = 0;
    // The server is slow (a connection, header lines or body bytes are waited for): called every
    // few tens of milliseconds while the wait lasts, so that the observer may handle the user's
    // input (an abort) as it does after each block.
    virtual void waiting() {}
    // The body has ended, however it ended: progress held back for the screen's pace shows now.
    virtual void progressEnds() = 0;
    // An entry for the log, without its line break.
    virtual void log(const QString& entry) = 0;
};
