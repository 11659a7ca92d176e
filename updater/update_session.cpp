// The updater's run: what the wizard's clicks start, and the state that decides what it offers.
#include "update_session.h"

#include "files.h"
#include "http_client.h"
#include "ini_file.h"
#include "publisher_key.h"
#include "safe_files.h"
#include "shell.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace {

// Writes bytes as the file name in the folder, replacing it; whatever stands there but a file of
// its own (a link, another name of a file, a pipe, a folder) is replaced, never written through.
void saveFile(const std::string& folder, const std::string& name, const std::string& bytes)
{
    FileDescriptor fd = SafeFiles::openOwnBelow(folder, name, O_WRONLY | O_TRUNC);
    if (!fd)
        throw std::runtime_error("cannot write " + folder + "/" + name);
    const bool written = Files::writeAll(fd.get(), bytes);
    if (!fd.close() || !written)
        throw std::runtime_error("cannot write " + folder + "/" + name);
}

const std::vector<UpdateEntry> NoEntries;

} // namespace

class UpdateSession::PassRecorder final : public PassObserver
{
public:
    PassRecorder(UpdateSession& session, PassObserver& view) : session(session), view(view) {}

    void downloadStarts() override
    {
        session.AbortFlag = 0;
        view.downloadStarts();
    }
    bool aborted() override { return session.AbortFlag != 0 || view.aborted(); }
    void progress(std::int32_t partSize, std::int32_t recvSize) override
    {
        view.progress(partSize, recvSize);
    }
    void waiting() override { view.waiting(); }
    void progressEnds() override { view.progressEnds(); }
    void log(const QString& entry) override { view.log(entry); }
    std::string serverAddress() override { return view.serverAddress(); }
    void entryBegins(std::size_t index, const UpdateEntry& entry) override
    {
        view.entryBegins(index, entry);
    }
    void entryCompared(std::size_t index, EntryState state) override
    {
        if (state != EntryState::Current)
            session.passMarks_.needed.push_back(index);
        view.entryCompared(index, state);
    }
    void entryMarked(std::size_t index, EntryMark mark) override
    {
        if (mark == EntryMark::Failed)
            session.passMarks_.failed.push_back(index);
        view.entryMarked(index, mark);
    }
    void entryRefused(std::size_t index, const UpdateEntry& entry) override
    {
        session.passMarks_.failed.push_back(index);
        view.entryRefused(index, entry);
    }
    bool passStopped() override { return session.closedDuringPass_ || view.passStopped(); }

private:
    UpdateSession& session;
    PassObserver& view;
};

UpdateSession::UpdateSession(std::string appPath, std::string publisherKey, int downloadPort,
                             InstallHook installHook, const DownloadLimits& downloadWaits)
    : AppPath(std::move(appPath)), FileList(std::make_unique<std::vector<UpdateEntry>>()),
      publisherKey_(std::move(publisherKey)), downloadPort_(downloadPort),
      installHook_(std::move(installHook)), downloadWaits_(downloadWaits)
{
    if (AppPath.empty() || AppPath.back() != '/')
        AppPath += '/';
}

UpdateSession::~UpdateSession() = default;

std::vector<std::string> UpdateSession::readServers()
{
    IniFile tosk(AppPath + "tosk.ini");
    SubSysName = tosk.readString("tosk", "SubSys", "");
    return tosk.readSectionValues("update");
}

std::string UpdateSession::serverAddress(const std::string& name) const
{
    return IniFile(AppPath + "tosk.ini").readString("update", name, "http://");
}

void UpdateSession::startProgram() const
{
    try {
        const std::string exe = IniFile(AppPath + "tosk.ini").readString("tosk", "exe", "");
        if (!exe.empty())
            Shell::open(exe);
    } catch (...) {
    }
}

void UpdateSession::fetchDescription(HttpClient& client, const std::string& serverAddress,
                                     const std::function<void()>& whileWaiting)
{
    if (!FileList)
        return;
    FileList->clear();
    const std::string saved = AppPath + "update/update.ini";
    const std::string body = client.get(serverAddress + SubSysName + ".htm", whileWaiting);
    // The window may have closed while the description came: nothing is kept for it.
    if (!FileList)
        return;
    saveFile(AppPath + "update", "update.ini", body + "\r\n");
    *FileList = readUpdateEntries(saved);
}

const std::vector<UpdateEntry>& UpdateSession::entries() const
{
    return FileList ? *FileList : NoEntries;
}

void UpdateSession::runPass(DownloadSocket& socket, PassObserver& observer)
{
    struct Running
    {
        bool& runs;
        explicit Running(bool& runs) : runs(runs) { runs = true; }
        ~Running() { runs = false; }
    } running(passRuns_);
    passMarks_ = {};
    deliveredNothing_ = false;

    const PublisherKey key(publisherKey_);
    PassRecorder recorder(*this, observer);
    const std::uint8_t FileOK = runDownloadPass(entries(),
                                                {.appPath = AppPath,
                                                 .port = downloadPort_,
                                                 .socket = socket,
                                                 .key = key,
                                                 .waits = downloadWaits_},
                                                recorder);
    if (closedDuringPass_)
        return;
    CanInstall = CanInstall | FileOK;
    const std::vector<std::size_t>& needed = passMarks_.needed;
    const std::vector<std::size_t>& failed = passMarks_.failed;
    deliveredNothing_ = !needed.empty() && std::all_of(needed.begin(), needed.end(), [&](auto i) {
        return std::find(failed.begin(), failed.end(), i) != failed.end();
    });
}

void UpdateSession::abort()
{
    CanInstall = 0;
    AbortFlag = 1;
}

void UpdateSession::windowClosed()
{
    closed_ = true;
    FileList.reset();
    if (passRuns_) {
        // The download in progress ends at its next block; the pass sees the flag and stops.
        AbortFlag = 1;
        closedDuringPass_ = true;
    }
}

InstallOutcome UpdateSession::install()
{
    const InstallOutcome outcome =
        installEntries(entries(), AppPath, PublisherKey(publisherKey_), passMarks_, installHook_);
    // Without every file the release needs, nothing was installed: the wizard stays for another
    // pass, and no installation failed.
    if (outcome.failed() && outcome.failure != InstallFailure::Missing)
        installFailed_ = true;
    return outcome;
}
