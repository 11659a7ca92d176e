#pragma once
// The updater's session against the local test service's update server, driven as the wizard
// drives it, with a recording observer in the window's place.
#include "download_socket.h"
#include "http_client.h"
#include "recording_observer.h"
#include "update_folder.h"
#include "update_session.h"

#include <functional>
#include <memory>
#include <optional>

// Records what a pass shows of each entry, as the wizard's rows would.
class RecordingPassDisplay final : public PassDisplay
{
public:
    struct Row
    {
        bool begun = false;
        std::string dateTime;
        std::optional<EntryState> state;
        std::optional<EntryMark> mark;
        bool refused = false;
    };

    void downloadStarts() override { downloads.downloadStarts(); }
    void progress(std::int32_t partSize, std::int32_t recvSize) override
    {
        downloads.progress(partSize, recvSize);
    }
    void waiting() override { downloads.waiting(); }
    void progressEnds() override { downloads.progressEnds(); }
    void log(const QString& entry) override { downloads.log(entry); }
    std::string serverAddress() override { return address; }
    void entryBegins(std::size_t index, const UpdateEntry& entry) override
    {
        row(index).begun = true;
        row(index).dateTime = entry.dateTime;
    }
    void entryCompared(std::size_t index, EntryState state) override { row(index).state = state; }
    void entryMarked(std::size_t index, EntryMark mark) override { row(index).mark = mark; }
    void entryRefused(std::size_t index, const UpdateEntry&) override
    {
        row(index).refused = true;
        row(index).mark = EntryMark::Failed;
    }

    Row& row(std::size_t index)
    {
        if (rows.size() <= index)
            rows.resize(index + 1);
        return rows[index];
    }
    QString log() const { return downloads.logText(); }

    // The address the wizard's address box would give.
    std::string address = "http://127.0.0.1/update/";
    std::vector<Row> rows;
    RecordingObserver downloads;
};

class UpdateSessionTest : public UpdateFolder
{
protected:
    void SetUp() override { UpdateFolder::SetUp(); }

    UpdateSession& create()
    {
        session = std::make_unique<UpdateSession>(app, publisherKey, service.port());
        session->readServers();
        observer = std::make_unique<RecordingPassDisplay>();
        return *session;
    }

    // The next button's pass: the description from the address, then the pass over its entries.
    void pass(const std::string& address = "http://127.0.0.1/update/")
    {
        session->fetchDescription(client, address);
        observer->rows.clear();
        observer->address = address;
        session->runPass(socket, *observer);
    }

    std::optional<EntryMark> mark(std::size_t row) const
    {
        return row < observer->rows.size() ? observer->rows[row].mark : std::nullopt;
    }
    std::vector<std::string> entryNames() const
    {
        std::vector<std::string> names;
        for (const UpdateEntry& entry : session->entries())
            names.push_back(entry.name);
        return names;
    }

    // The wizard's limits for the description, its port-80 connections sent to the service.
    HttpClient client{UpdaterWaits{}.description, service.port()};
    ClientSocketConnection socket;
    std::unique_ptr<UpdateSession> session;
    std::unique_ptr<RecordingPassDisplay> observer;
};
