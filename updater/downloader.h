#pragma once
#include <cstdint>
#include <optional>
#include <string>

class DownloadObserver;
class DownloadSocket;

// What is known of the file before its download begins, and how long it waits on the server.
struct DownloadLimits
{
    // The file's whole length, when the description gives it.
    std::optional<std::uint64_t> length{};
    // The longest wait for each connection to be set up.
    int connectMs = 10000;
    // The longest all the header lines of one answer may take to come.
    int headerDeadlineMs = 60000;
    // A body that brings no byte for this long ends through the failure path.
    int bodySilenceMs = 60000;
    // A body that brings fewer than floorBytesPerSecond a second, counted over each
    // floorWindowMs of it, ends there through the failure path as a silent one does: a server
    // that sends a byte now and then, never silent for long, cannot hold a download for ever.
    int floorBytesPerSecond = 1024;
    int floorWindowMs = 60000;
    // The folder that localPath lies below: no link on the way from it to the file is followed,
    // and a link at the file's own name is removed as a stale file. Empty: the file's own folder.
    std::string folder{};
};

// Downloads address into the file at localPath over HTTP/1.1 on socket, connecting to port,
// resuming from the local file's present size: a HEAD request gives the whole length, a GET with
// an open byte range the rest, appended block by block. The observer sees the progress after
// every block and the log lines, and is asked after every block whether the user aborted. Every
// wait (connecting, header lines, the body) goes in short slices with the observer's waiting()
// between them, so an abort takes effect within a slice; after it nothing more is sent.
// True when the file is complete or the part the server announced has come; false when the
// download failed (with a log line), when the server did not answer with a byte range, or when
// the user aborted. Throws nothing. Both texts are code page 936 bytes.
// With limits.length the file's whole length is known beforehand: a HEAD length other than it
// fails the download before the GET, and no byte past it is written (a server that sends more is
// cut off there and the download fails).
bool DownloadFile(DownloadSocket& socket, const std::string& address, const std::string& localPath,
                  int port, DownloadObserver& observer, const DownloadLimits& limits = {});
