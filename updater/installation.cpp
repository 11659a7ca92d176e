#include "installation.h"

#include "files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool startsWithProgramMagic(const std::string& path)
{
    char head[4] = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    auto n = ::read(fd, head, sizeof head);
    ::close(fd);
    return (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') ||
           (n >= 2 && head[0] == '#' && head[1] == '!');
}

bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The copy into place takes the downloaded file's permissions, and a download is written like any
// new file (0644 under the usual umask): so an installed program would lose its execute bits. A
// replaced file keeps the permissions it has (set-id bits never come along); a new file gets 0755
// when it is a program (an ELF file or a script), else 0644.
void giveInstalledMode(const std::string& downloaded, const std::string& installed)
{
    struct stat st
    {
    };
    mode_t mode = 0644;
    if (::stat(installed.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        mode = st.st_mode & 0777;
    else if (startsWithProgramMagic(downloaded))
        mode = 0755;
    ::chmod(downloaded.c_str(), mode);
}

} // namespace

std::vector<std::size_t> installEntries(const std::vector<UpdateEntry>& entries,
                                        const std::string& appPath, const PublisherKey& key)
{
    // Every backup is made before the first installed file is replaced.
    for (const UpdateEntry& entry : entries)
        if (entry.path)
            Files::copyReplace(appPath + *entry.path, appPath + "backup/" + *entry.path + ".bak");

    std::vector<std::size_t> refused;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const UpdateEntry& entry = entries[i];
        if (!entry.path)
            continue;
        const std::string installed = appPath + *entry.path;
        const std::string downloaded = appPath + "update/" + *entry.path;
        if (!isRegularFile(downloaded))
            continue;
        // Checked again here, right before it counts: the file in update/ may have been left by
        // an earlier pass, or changed since this one.
        if (signedByPublisher(key, entry, downloaded)) {
            giveInstalledMode(downloaded, installed);
            Files::copyReplace(downloaded, installed);
        } else {
            refused.push_back(i);
        }
        Files::remove(downloaded);
    }
    return refused;
}
