#pragma once
#include "downloader.h"
#include "installation.h"
#include "update_entry.h"

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

class DownloadSocket;
class PublisherKey;

// How an entry compares with the installed file: the list's third column.
enum class EntryState {
    Update,  // "需要升级": the description's date is later than the installed file's
    Current, // "不需更新": it is not later
    Create,  // "需要创建": no installed file
};

// The mark of an entry in the list; the value is the index of its state image.
enum class EntryMark {
    Handling = 0,   // being handled: the hourglass
    Downloaded = 1, // the green tick
    Failed = 2,     // download failed, aborted or refused: the red cross
    Current = 3,    // no update needed: the information balloon
};

// What a download pass shows while it runs: the downloads' progress and log lines and the marks
// of the entries. It also gives the server address, which the user may change during the pass.
class PassDisplay
{
public:
    virtual ~PassDisplay() = default;

    // The downloads' beginnings, progress and log lines, as DownloadObserver has them.
    virtual void downloadStarts() = 0;
    virtual void progress(std::int32_t partSize, std::int32_t recvSize) = 0;
    virtual void waiting() {}
    virtual void progressEnds() = 0;
    virtual void log(const QString& entry) = 0;
    // The server address as it stands now, code page 936, ending in "/": asked for each entry,
    // so a change made during the pass counts for the entries not yet reached.
    virtual std::string serverAddress() = 0;
    // Entry index is being handled: its date text is known.
    virtual void entryBegins(std::size_t index, const UpdateEntry& entry) = 0;
    virtual void entryCompared(std::size_t index, EntryState state) = 0;
    virtual void entryMarked(std::size_t index, EntryMark mark) = 0;
    // The downloaded file of entry index failed the publisher's verification and was deleted.
    virtual void entryRefused(std::size_t index, const UpdateEntry& entry) = 0;
};

// What a download pass asks while it runs: whether the file in progress must end, and whether
// the whole pass must.
class PassControl
{
public:
    virtual ~PassControl() = default;

    // A download begins: an abort asked for before it no longer counts.
    virtual void downloadStarts() = 0;
    // Asked before each block and during every wait: true ends the file in progress.
    virtual bool aborted() = 0;
    // True once the pass must end at once, leaving the list and the window alone (the window
    // closed during the pass).
    virtual bool passStopped() = 0;
};

// Where a pass downloads to and how it verifies.
struct PassSettings
{
    // The updater's folder, ending in "/": installed files lie in it, downloads in its update/.
    std::string appPath;
    int port = 80;
    DownloadSocket& socket;
    const PublisherKey& key;
    // How long each download waits on the server (the length of each file comes from its entry).
    DownloadLimits waits;
};

// Handles the entries in order: compares each with its installed file and downloads the newer
// and the missing ones into update/, verifying each download. entries is the pass's own copy, so
// the caller's list may go while the pass lets the window handle its messages. display shows the
// pass and control answers its questions; marks, emptied first, gets the entries found needed and
// the ones marked failed as the pass goes, so it holds them also when the pass throws. Gives
// FileOK: true when the last entry handled was downloaded or needed no update, else false (also
// for no entries). Throws ConvertError for an entry whose installed file exists and whose date the
// regional settings cannot read: the pass stops at that entry.
bool runDownloadPass(std::vector<UpdateEntry> entries, const PassSettings& settings,
                     PassDisplay& display, PassControl& control, PassMarks& marks);

// The last-write time of the file name (not a folder) as local time in the date format that the
// comparison with the description uses: whole seconds in steps of two (an odd second counts as the
// even one below), years 1980 to 2107 only. False when there is no such file, or its time lies
// outside those years.
bool GetFileDateTime(const std::string& name, QDateTime& dateTime);
