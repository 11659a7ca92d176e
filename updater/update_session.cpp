// The updater's run: what the wizard's clicks start, and the state that decides what it offers.
#include "update_session.h"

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
    const int fd = SafeFiles::openOwnBelow(folder, name, O_WRONLY | O_TRUNC);
    if (fd < 0)
        throw std::runtime_error("cannot write " + folder + "/" + name);
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (::close(fd) != 0 || !rest.empty())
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
        session.AbortFlag = false;
        view.downloadStarts();
    }
    bool aborted() override { return session.AbortFlag || view.aborted(); }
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
    : appPath_(std::move(appPath)), FileList(std::make_unique<std::vector<UpdateEntry>>()),
      publisherKey_(std::move(publisherKey)), downloadPort_(downloadPort),
      installHook_(std::move(installHook)), downloadWaits_(downloadWaits)
{
    if (appPath_.empty() || appPath_.back() != '/')
        appPath_ += '/';
}

UpdateSession::~UpdateSession() = default;

std::vector<std::string> UpdateSession::readServers()
{
    IniFile tosk(appPath_ + "tosk.ini");
    SubSysName = tosk.readString("tosk", "SubSys", "");
    return tosk.readSectionValues("update");
}

std::string UpdateSession::serverAddress(const std::string& name) const
{
    return IniFile(appPath_ + "tosk.ini").readString("update", name, "http://");
}

void UpdateSession::startProgram() const
{
    try {
        const std::string exe = IniFile(appPath_ + "tosk.ini").readString("tosk", "exe", "");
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
    const std::string saved = appPath_ + "update/update.ini";
    const std::string body = client.get(serverAddress + SubSysName + ".htm", whileWaiting);
    // The window may have closed while the description came: nothing is kept for it.
    if (!FileList)
        return;
    saveFile(appPath_ + "update", "update.ini", body + "\r\n");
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
    const bool FileOK = runDownloadPass(entries(),
                                        {.appPath = appPath_,
                                         .port = downloadPort_,
                                         .socket = socket,
                                         .key = key,
                                         .waits = downloadWaits_},
                                        recorder);
    if (closedDuringPass_)
        return;
    CanInstall = CanInstall || FileOK;
    const std::vector<std::size_t>& needed = passMarks_.needed;
    const std::vector<std::size_t>& failed = passMarks_.failed;
    deliveredNothing_ = !needed.empty() && std::all_of(needed.begin(), needed.end(), [&](auto i) {
        return std::find(failed.begin(), failed.end(), i) != failed.end();
    });
}

void UpdateSession::abort()
{
    CanInstall = false;
    AbortFlag = true;
}

void UpdateSession::windowClosed()
{
    closed_ = true;
    FileList.reset();
    if (passRuns_) {
        // The download in progress ends at its next block; the pass sees the flag and stops.
        AbortFlag = true;
        closedDuringPass_ = true;
    }
}

InstallOutcome UpdateSession::install()
{
    const InstallOutcome outcome =
        installEntries(entries(), appPath_, PublisherKey(publisherKey_), passMarks_, installHook_);
    // Without every file the release needs, nothing was installed: the wizard stays for another
    // pass, and no installation failed.
    if (outcome.failed() && outcome.failure != InstallFailure::Missing)
        installFailed_ = true;
    return outcome;
}
