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

class UpdateSession::PassQuestions final : public PassControl
{
public:
    explicit PassQuestions(UpdateSession& session) : session(session) {}

    void downloadStarts() override { session.AbortFlag = false; }
    bool aborted() override { return session.AbortFlag; }
    bool passStopped() override { return session.closedDuringPass_; }

private:
    UpdateSession& session;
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

void UpdateSession::runPass(DownloadSocket& socket, PassDisplay& display)
{
    struct Running
    {
        bool& runs;
        explicit Running(bool& runs) : runs(runs) { runs = true; }
        ~Running() { runs = false; }
    } running(passRuns_);
    deliveredNothing_ = false;

    const PublisherKey key(publisherKey_);
    PassQuestions questions(*this);
    const bool FileOK = runDownloadPass(entries(),
                                        {.appPath = appPath_,
                                         .port = downloadPort_,
                                         .socket = socket,
                                         .key = key,
                                         .waits = downloadWaits_},
                                        display, questions, passMarks_);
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
