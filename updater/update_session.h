#pragma once
#include "download_pass.h"
#include "downloader.h"
#include "http_client.h"
#include "installation.h"
#include "update_entry.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class DownloadSocket;

// How long the wizard waits on the update server: for the description (connect 10 s, 5 s of
// silence, 60 s in all, at most 4 MiB) and for each download. The program keeps these; tests
// make them short.
struct UpdaterWaits
{
    HttpLimits description{
        .connectMs = 10000, .readMs = 5000, .totalMs = 60000, .bodyBytes = MaxDescriptionBytes};
    DownloadLimits download;
};

// The updater's run without a widget: the settings of tosk.ini, the entries of the latest update
// description, the download passes with the user's abort, and the installation. The wizard holds
// one, shows what it does and hands it the user's clicks; everything the wizard offers next
// (another pass, the installation) follows from its state. Texts are code page 936 bytes.
class UpdateSession
{
public:
    // appPath is the updater's folder (tosk.ini, update/, backup/); a missing "/" at its end is
    // added. publisherKey, in hexadecimal digits, verifies every downloaded file before it is
    // installed. Downloads go to downloadPort: the program keeps the default, tests give their
    // server's (and hand the description's client the same, see HttpClient). installHook sees
    // the installation's points (a test of its recovery stops the program there). Every download
    // waits on the server within downloadWaits.
    UpdateSession(std::string appPath, std::string publisherKey, int downloadPort = 80,
                  InstallHook installHook = {}, const DownloadLimits& downloadWaits = {});
    ~UpdateSession();

    // ---- tosk.ini ----

    // Reads SubSysName from the section tosk and gives the lines of the section update
    // ("name=address"), in file order. A missing file gives no lines and an empty SubSysName.
    std::vector<std::string> readServers();
    // The address that tosk.ini gives the server name now; "http://" when it gives none.
    std::string serverAddress(const std::string& name) const;
    // Starts the program that tosk.ini's exe names, as written (a relative path is taken from
    // the current folder, as the shell takes it); nothing without one. Throws nothing.
    void startProgram() const;

    // ---- The download pass ----

    // Fetches the description page SubSysName + ".htm" from serverAddress (which ends in "/")
    // with client, saves it with a closing line break as update/update.ini and reads its entries.
    // whileWaiting runs while the server is waited for (see HttpClient::get); a window closed
    // meanwhile leaves nothing saved and no entries. The entries are emptied first and stay empty
    // after a failure. Throws std::exception: an HttpError, or std::runtime_error when the copy
    // cannot be written or read back.
    void fetchDescription(HttpClient& client, const std::string& serverAddress,
                          const std::function<void()>& whileWaiting = {});
    // The entries of the latest description, in file order; none once the window closed.
    const std::vector<UpdateEntry>& entries() const;

    // Runs a download pass over the entries on socket; display shows it and gives the server
    // address, and the session answers the pass's questions (the abort, the close). The pass's
    // outcome (downloaded or no update needed, for its last entry) is OR-ed into CanInstall unless
    // the window closed during the pass. Throws ConvertError as runDownloadPass does: the pass then
    // stops at that entry and CanInstall stays.
    void runPass(DownloadSocket& socket, PassDisplay& display);
    // True from the start of a pass to its end, however it ended.
    bool passRuns() const { return passRuns_; }
    // True once the window closed while a pass ran: the pass has stopped and must leave the
    // window be.
    bool closedDuringPass() const { return closedDuringPass_; }
    // True once the window closed.
    bool windowIsClosed() const { return closed_; }

    // The abort action: no installation until a pass succeeds again, and the file in progress
    // ends at its next block (a pass goes on with its next entry).
    void abort();
    // The window closed: the entries are released, and a pass in progress stops at its next
    // look.
    void windowClosed();
    // True while the installation may be offered: from the start, cleared by each abort,
    // restored by a pass whose last entry succeeded; never after a pass that needed files and
    // delivered none of them.
    bool canInstall() const { return CanInstall && !deliveredNothing_; }

    // ---- The installation ----

    // Installs the entries' downloads (see installEntries): the whole release that the latest
    // pass delivered, or nothing (InstallFailure::Missing) while an entry it needed is not there
    // whole and verified. Throws nothing.
    InstallOutcome install();
    // True once an installation failed (not for one that found files missing and so installed
    // nothing): the program then ends with a non-zero exit status.
    bool installFailed() const { return installFailed_; }

private:
    // The session's answers to what a pass asks: the abort and the close.
    class PassQuestions;

    // The updater's folder, ending in "/": every local path is built on it (the program's own
    // folder, AppPath(), or a test's).
    std::string appPath_;
    // tosk.ini's SubSys: the update description's page is this name + ".htm".
    std::string SubSysName;
    // The entries of the latest update description, in file order; released at the close.
    std::unique_ptr<std::vector<UpdateEntry>> FileList;
    // Set once the user asked to abort the file in progress; cleared when a download starts.
    bool AbortFlag = false;
    // Set while the installation may be offered: cleared by each abort action, OR-ed with the
    // outcome of the last entry of each pass.
    bool CanInstall = true;

    // The publisher's public key in hexadecimal digits.
    std::string publisherKey_;
    // The port every download connects to.
    int downloadPort_ = 80;
    InstallHook installHook_;
    DownloadLimits downloadWaits_;
    bool passRuns_ = false;
    bool closedDuringPass_ = false;
    bool closed_ = false;
    // The entries that the latest pass found needed and the ones it marked with the red cross
    // (whose partial files stay in update/ for the next pass to resume).
    PassMarks passMarks_;
    // The latest pass needed files and delivered none of them.
    bool deliveredNothing_ = false;
    bool installFailed_ = false;
};
