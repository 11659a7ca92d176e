// zelmora-publish: the update publisher's command. It makes the publisher's key pair and signs a
// release folder into the update description that the updater fetches.
#include "codepage.h"
#include "file_descriptor.h"
#include "files.h"
#include "regional_settings.h"
#include "release_signing.h"
#include "safe_files.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: zelmora-publish keygen DIR\n"
    "       zelmora-publish sign --key SECRET [--date-format FMT] RELEASE_DIR DESCRIPTION\n"
    "       zelmora-publish --help | -h | help\n"
    "keygen writes DIR/publisher.secret (keep it; owner-only) and DIR/publisher.pub (the value\n"
    "of ZELMORA_PUBLISHER_KEY). sign writes the update description of every file below\n"
    "RELEASE_DIR into DESCRIPTION (served as <SubSys>.htm beside the release's files); FMT is a\n"
    "strftime pattern, by default the short date format of the locale and \" %H:%M:%S\".\n";

// Written beside, flushed and then renamed, so that a server never serves half a description,
// not even after a crash. The copy beside is always a new file: what stands at its name (a copy
// a crash left, or a link, a pipe) is removed first, never written through or waited on.
void writeDescription(const std::string& path, const std::string& description)
{
    const std::string partial = path + ".partial";
    if (::unlink(partial.c_str()) != 0 && errno != ENOENT)
        throw PublisherError("cannot remove " + partial + ": " + std::strerror(errno));
    FileDescriptor fd(::open(
        partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    if (!fd)
        throw PublisherError("cannot write " + partial + ": " + std::strerror(errno));
    bool ok = Files::writeAll(fd.get(), description);
    ok = ::fsync(fd.get()) == 0 && ok;
    ok = fd.close() && ok;
    if (!ok || std::rename(partial.c_str(), path.c_str()) != 0) {
        std::remove(partial.c_str());
        throw PublisherError("cannot write " + path);
    }
    const auto slash = path.rfind('/');
    if (!SafeFiles::flushFolder(slash == std::string::npos ? std::string(".")
                                                           : path.substr(0, slash + 1)))
        throw PublisherError("cannot flush the folder of " + path);
}

int keygen(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        throw std::invalid_argument("keygen takes one folder");
    writeKeyFiles(PublisherKeyPair::generate(), args[0]);
    std::cout << "wrote " << args[0] << "/" << PublisherFiles::secret << " and " << args[0] << "/"
              << PublisherFiles::publicKey << "\n";
    return 0;
}

int sign(const std::vector<std::string>& args)
{
    std::string key;
    std::string format = Regional::shortDateFormat() + " %H:%M:%S";
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key" && i + 1 < args.size())
            key = args[++i];
        else if (args[i] == "--date-format" && i + 1 < args.size())
            format = args[++i];
        else if (args[i].starts_with("--"))
            throw std::invalid_argument("unknown or incomplete option " + args[i]);
        else
            rest.push_back(args[i]);
    }
    if (key.empty() || rest.size() != 2)
        throw std::invalid_argument("sign takes --key SECRET, a release folder and a description");
    const PublisherKeyPair pair = readSecretKeyFile(key);
    const ReleaseDescription description = describeRelease(pair, rest[0], format, rest[1]);
    writeDescription(rest[1], description.text);

    // What a publisher checks before serving the release: the files as the updater will list
    // them, and the key that the updaters must have been built with.
    std::uint64_t bytes = 0;
    for (const DescribedFile& file : description.files) {
        bytes += file.size;
        std::cout << "  " << fromCp936(file.name).toStdString() << "  " << file.size << " bytes  "
                  << fromCp936(file.dateTime).toStdString() << "\n";
    }
    std::cout << "signed " << description.files.size()
              << (description.files.size() == 1 ? " file, " : " files, ") << bytes
              << " bytes, with the key whose public half is " << pair.publicKeyHex() << "\nwrote "
              << rest[1] << " (" << description.text.size() << " bytes)\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The default date format is the locale's, as the updater's machine reads it.
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    const auto asksHelp = [](const std::string& arg) { return arg == "--help" || arg == "-h"; };
    if (command == "help" || asksHelp(command) || std::any_of(args.begin(), args.end(), asksHelp)) {
        std::cout << usage;
        return 0;
    }
    try {
        if (command == "keygen")
            return keygen(args);
        if (command == "sign")
            return sign(args);
        std::cerr << usage;
        return 2;
    } catch (const std::invalid_argument& e) {
        std::cerr << "zelmora-publish: " << e.what() << "\n" << usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zelmora-publish: " << e.what() << "\n";
        return 1;
    }
}
