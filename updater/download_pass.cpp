#include "download_pass.h"

#include "codepage.h"
#include "download_observer.h"
#include "downloader.h"
#include "files.h"
#include "publisher_key.h"
#include "regional_settings.h"
#include "safe_files.h"
#include "url_parts.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A pass as its steps see it: what shows it, what it asks and the marks it leaves. It is also
// the downloader's one observer, which both shows a download and asks whether it must end.
class Pass final : public DownloadObserver
{
public:
    Pass(PassDisplay& display, PassControl& control, PassMarks& marks)
        : display(display), control(control), marks(marks)
    {
    }

    void downloadStarts() override
    {
        control.downloadStarts();
        display.downloadStarts();
    }
    bool aborted() override { return control.aborted(); }
    void progress(std::int32_t partSize, std::int32_t recvSize) override
    {
        display.progress(partSize, recvSize);
    }
    void waiting() override { display.waiting(); }
    void progressEnds() override { display.progressEnds(); }
    void log(const QString& entry) override { display.log(entry); }

    void compared(std::size_t index, EntryState state)
    {
        if (state != EntryState::Current)
            marks.needed.push_back(index);
        display.entryCompared(index, state);
    }
    void marked(std::size_t index, EntryMark mark)
    {
        if (mark == EntryMark::Failed)
            marks.failed.push_back(index);
        display.entryMarked(index, mark);
    }
    void refused(std::size_t index, const UpdateEntry& entry)
    {
        marks.failed.push_back(index);
        display.entryRefused(index, entry);
    }
    bool stopped() { return control.passStopped(); }

private:
    PassDisplay& display;
    PassControl& control;
    PassMarks& marks;
};

// The size of the file at path below folder, followed through no link; 0 when there is none.
std::uint64_t sizeBelow(const std::string& folder, const std::string& path)
{
    const FileDescriptor fd = SafeFiles::openBelow(folder, path, O_RDONLY);
    struct stat st
    {
    };
    return fd && ::fstat(fd.get(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool verifiedBelow(const PublisherKey& key, const UpdateEntry& entry, const std::string& folder)
{
    const FileDescriptor fd = SafeFiles::openBelow(folder, *entry.path, O_RDONLY);
    return signedByPublisher(key, entry, fd.get());
}

// An empty file at path below folder in place of whatever stood there; false when it cannot be
// made. A new file, never one written through: what stood there may be linked elsewhere.
bool makeEmptyBelow(const std::string& folder, const std::string& path)
{
    if (!SafeFiles::removeBelow(folder, path) && errno != ENOENT)
        return false;
    FileDescriptor fd = SafeFiles::openBelow(folder, path, O_WRONLY | O_CREAT | O_EXCL);
    return fd && fd.close();
}

// A file of no bytes has nothing to fetch and no range to ask for: a server answers "bytes=0-" of
// it with the whole, empty file and no Content-Range, which no download takes as complete, or
// refuses the range. Its empty copy in update/ is made here and checked like any download.
bool makeEmptyEntry(std::size_t index, const UpdateEntry& entry, const std::string& address,
                    const std::string& localPath, const PassSettings& settings, Pass& pass)
{
    const std::string update = settings.appPath + "update";
    if (!SafeFiles::makeFoldersBelow(update, *entry.path) || !makeEmptyBelow(update, *entry.path)) {
        pass.log(fromCp936(UrlPath(address)) + QStringLiteral("服务器连接失败，取消下载"));
        pass.marked(index, EntryMark::Failed);
        return false;
    }
    pass.log(fromCp936(localPath) + QStringLiteral("文件下载完成"));
    if (!verifiedBelow(settings.key, entry, update)) {
        SafeFiles::removeBelow(update, *entry.path);
        pass.refused(index, entry);
        return false;
    }
    pass.marked(index, EntryMark::Downloaded);
    return true;
}

// Downloads entry index and verifies it; true when it may be installed.
bool fetchEntry(std::size_t index, const UpdateEntry& entry, const std::string& address,
                const std::string& localPath, const PassSettings& settings, Pass& pass)
{
    if (*entry.size == 0)
        return makeEmptyEntry(index, entry, address, localPath, settings, pass);
    const std::string update = settings.appPath + "update";
    // A file in a folder that no earlier update delivered needs that folder in update/ first.
    SafeFiles::makeFoldersBelow(update, *entry.path);
    DownloadLimits limits = settings.waits;
    limits.length = entry.size;
    limits.folder = update;
    const bool resumes = sizeBelow(update, *entry.path) > 0;
    bool ok = DownloadFile(settings.socket, address, localPath, settings.port, pass, limits);
    if (pass.stopped())
        return false;
    if (ok && !verifiedBelow(settings.key, entry, update)) {
        // Kept, a complete file that fails would only be found complete and refused again by
        // every later pass.
        SafeFiles::removeBelow(update, *entry.path);
        if (resumes) {
            // The part resumed may be another file's, which an aborted pass of an earlier release
            // left: only the whole file, fetched once more, tells.
            pass.log(fromCp936(entry.name) +
                     QStringLiteral("文件续传的内容未通过发布者签名校验，重新下载整个文件"));
            ok = DownloadFile(settings.socket, address, localPath, settings.port, pass, limits);
            if (pass.stopped())
                return false;
        }
        if (ok && (!resumes || !verifiedBelow(settings.key, entry, update))) {
            SafeFiles::removeBelow(update, *entry.path);
            pass.refused(index, entry);
            return false;
        }
    }
    pass.marked(index, ok ? EntryMark::Downloaded : EntryMark::Failed);
    return ok;
}

} // namespace

bool runDownloadPass(std::vector<UpdateEntry> entries, const PassSettings& settings,
                     PassDisplay& display, PassControl& control, PassMarks& marks)
{
    marks = {};
    Pass pass(display, control, marks);
    bool FileOK = false;
    for (std::size_t i = 0; i < entries.size() && !pass.stopped(); ++i) {
        const UpdateEntry& entry = entries[i];
        display.entryBegins(i, entry);
        if (!entry.path) {
            FileOK = false;
            pass.marked(i, EntryMark::Failed);
            pass.log(fromCp936(entry.name) +
                     (entry.updatersOwn ? QStringLiteral("文件的路径为升级程序自用，不予下载")
                                        : QStringLiteral("文件的路径指向程序目录之外，不予下载")));
            continue;
        }
        // Without a size and a signature, or without the publisher's key, no file can be shown
        // to be the publisher's: nothing of it is asked for, nor written.
        if (!settings.key.usable() || !carriesSignature(entry)) {
            FileOK = false;
            pass.marked(i, EntryMark::Failed);
            pass.log(fromCp936(entry.name) + QStringLiteral("文件没有发布者签名，不予下载"));
            continue;
        }
        const std::string address = display.serverAddress() + *entry.path;
        const std::string localPath = settings.appPath + "update/" + *entry.path;
        pass.log(QStringLiteral("连接远程文件：") + fromCp936(address));

        QDateTime installed;
        if (GetFileDateTime(settings.appPath + *entry.path, installed)) {
            // Throws ConvertError for a date the regional settings cannot read.
            if (Regional::parseDateTime(entry.dateTime) > installed) {
                pass.compared(i, EntryState::Update);
                FileOK = fetchEntry(i, entry, address, localPath, settings, pass);
            } else {
                FileOK = true;
                pass.compared(i, EntryState::Current);
                pass.marked(i, EntryMark::Current);
                pass.log(fromCp936(entry.name) + QStringLiteral("文件不需要更新，跳过下载"));
            }
        } else {
            pass.compared(i, EntryState::Create);
            FileOK = fetchEntry(i, entry, address, localPath, settings, pass);
        }
    }
    return FileOK;
}

bool GetFileDateTime(const std::string& name, QDateTime& dateTime)
{
    struct stat st
    {
    };
    if (::stat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    std::tm local{};
    if (!localtime_r(&st.st_mtime, &local))
        return false;
    const int year = local.tm_year + 1900;
    if (year < 1980 || year > 2107)
        return false;
    dateTime = QDateTime(QDate(year, local.tm_mon + 1, local.tm_mday),
                         QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59) & ~1));
    return true;
}
