#include "release_signing.h"

#include "ascii_text.h"
#include "codepage.h"
#include "entry_names.h"
#include "file_descriptor.h"
#include "files.h"
#include "ini_file.h"
#include "signed_message.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_SECRETKEYBYTES == 64 &&
              crypto_sign_SEEDBYTES == 32);

namespace {

void startSodium()
{
    if (sodium_init() < 0)
        throw PublisherError("libsodium cannot start");
}

template <std::size_t N> std::string hex(const std::array<unsigned char, N>& bytes)
{
    std::string out(2 * N + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), N);
    out.pop_back();
    return out;
}

// Creates file with mode and writes text into it; never replaces an existing file.
void writeNewFile(const std::filesystem::path& file, const std::string& text, mode_t mode)
{
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (!fd)
        throw PublisherError("cannot create " + file.string() + ": " + std::strerror(errno));
    // The umask may have taken bits away; the mode is meant exactly.
    bool ok = ::fchmod(fd.get(), mode) == 0 && Files::writeAll(fd.get(), text);
    ok = fd.close() && ok;
    if (!ok)
        throw PublisherError("cannot write " + file.string());
}

// A key file's bytes and permissions. Opened without waiting: a pipe or a device given as the
// key would hold the open, and then the read, for as long as nobody writes to it.
struct KeyFileText
{
    std::string bytes;
    mode_t mode = 0;
};

KeyFileText readKeyFile(const std::filesystem::path& file, std::size_t limit)
{
    const FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd)
        throw PublisherError("cannot read " + file.string() + ": " + std::strerror(errno));
    struct stat st
    {
    };
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw PublisherError(file.string() + " is not a file: a key is a file that keygen wrote");
    KeyFileText text;
    text.mode = st.st_mode & 07777;
    if (!Files::readAll(fd.get(), limit, text.bytes)) {
        if (errno == EFBIG)
            throw PublisherError(file.string() + " is larger than " + std::to_string(limit) +
                                 " bytes");
        throw PublisherError("cannot read " + file.string());
    }
    return text;
}

// Like ssh with its keys, a secret key file that others than its owner may read or write is
// refused: its secret may be out already, and signing with it would hide that.
void checkSecretFileMode(const std::filesystem::path& file, mode_t mode)
{
    if ((mode & 077) == 0)
        return;
    char shownMode[12];
    std::snprintf(shownMode, sizeof shownMode, "%04o", static_cast<unsigned>(mode & 07777));
    throw PublisherError(std::string("permissions ") + shownMode + " of " + file.string() +
                         " are too open: a secret key must be readable by its owner only "
                         "(chmod 600)");
}

// The text of a public key file as keygen writes it: 64 hexadecimal digits and a line break.
bool isPublicKeyText(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// A name or a format as a message quotes it, its control characters written as "\x0A" and so
// on: a line break in a file's name must not break up the message.
std::string shown(const std::string& text)
{
    return hexEscaped(text, "\\x", [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

// UTF-8 text (file names, the C library's date text) in code page 936, refused when it is not
// UTF-8 or has a character that code page 936 lacks.
std::string cp936FromUtf8(const std::string& utf8, const std::string& what)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string cp936 = toCp936(text);
    if (text.toUtf8().toStdString() != utf8 || fromCp936(cp936) != text)
        throw PublisherError(what + " cannot be written in code page 936: " + shown(utf8));
    return cp936;
}

// A section name that the updater's settings reader gives back as written.
void checkSectionName(const std::string& name, const std::string& shown)
{
    const bool blankEnds = name.front() == ' ' || name.back() == ' ';
    const bool control = std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    if (blankEnds || control || name.find(']') != std::string::npos)
        throw PublisherError("the description cannot name the file " + shown);
    const std::optional<std::string> path = entryPath(name);
    if (!path)
        throw PublisherError("the updater refuses the file name " + shown);
    if (isUpdatersOwnPath(*path))
        throw PublisherError("the updater refuses the file name " + shown +
                             ": it keeps its own files there");
}

// A date text that the updater's settings reader gives back exactly as written, on one line of
// its own: no control byte (a line break would start a line of another key or section), no
// blank at either end and no quotes around it (the reader drops them).
void checkDateText(const std::string& text, const std::string& format)
{
    const auto quoted = [&text] {
        return text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
               text.back() == text.front();
    };
    if (SignedMessage::hasControlByte(text))
        throw PublisherError("the date format gives a control character or a line break: " +
                             shown(format));
    if (text.front() == ' ' || text.back() == ' ' || quoted())
        throw PublisherError("the date format gives a text that the updater reads otherwise "
                             "(blanks at its ends, or quotes around it): " +
                             shown(format));
}

std::string localTimeText(std::time_t when, const std::string& format)
{
    std::tm local{};
    if (!localtime_r(&when, &local))
        throw PublisherError("cannot convert a modification time");
    char buffer[512];
    std::size_t n = std::strftime(buffer, sizeof buffer, format.c_str(), &local);
    if (n == 0)
        throw PublisherError("the date format gives no text or too long a text: " + shown(format));
    const std::string text = cp936FromUtf8(std::string(buffer, n), "the date text");
    checkDateText(text, format);
    return text;
}

// The updater takes lengths as 32-bit signed numbers: a release that holds a longer file could
// never be delivered.
constexpr std::uint64_t fileLimit = 2147483647;

} // namespace

PublisherKeyPair PublisherKeyPair::generate()
{
    startSodium();
    PublisherKeyPair pair;
    crypto_sign_keypair(pair.publicKey.data(), pair.secretKey.data());
    return pair;
}

PublisherKeyPair PublisherKeyPair::fromSeed(const std::array<unsigned char, 32>& seed)
{
    startSodium();
    PublisherKeyPair pair;
    crypto_sign_seed_keypair(pair.publicKey.data(), pair.secretKey.data(), seed.data());
    return pair;
}

std::string PublisherKeyPair::publicKeyHex() const
{
    return hex(publicKey);
}

void writeKeyFiles(const PublisherKeyPair& pair, const std::filesystem::path& dir)
{
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    const auto secret = dir / PublisherFiles::secret;
    const auto pub = dir / PublisherFiles::publicKey;
    for (const auto& file : {secret, pub})
        if (std::filesystem::exists(std::filesystem::symlink_status(file)))
            throw PublisherError(file.string() + " exists already; it is not replaced");
    writeNewFile(secret, hex(pair.secretKey) + "\n", 0600);
    writeNewFile(pub, pair.publicKeyHex() + "\n", 0644);
}

PublisherKeyPair readSecretKeyFile(const std::filesystem::path& file)
{
    const KeyFileText read = readKeyFile(file, 4096);
    // The public key file is readable by everyone on purpose: given in the secret's place, its
    // permissions are not what is wrong with it.
    if (isPublicKeyText(read.bytes))
        throw PublisherError(file.string() + " holds a public key (" + PublisherFiles::publicKey +
                             "), not the secret key: give the file " + PublisherFiles::secret +
                             " that keygen wrote beside it");
    checkSecretFileMode(file, read.mode);
    std::string text = read.bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    startSodium();
    PublisherKeyPair pair;
    std::size_t length = 0;
    const char* end = nullptr;
    const bool digits = text.size() == 2 * pair.secretKey.size() &&
                        sodium_hex2bin(pair.secretKey.data(), pair.secretKey.size(), text.data(),
                                       text.size(), nullptr, &length, &end) == 0 &&
                        length == pair.secretKey.size() && end == text.data() + text.size();
    if (!digits)
        throw PublisherError(file.string() + " is not a publisher's secret key file");
    // The secret key holds its seed and its public key; they must belong together.
    std::array<unsigned char, 32> seed{};
    crypto_sign_ed25519_sk_to_seed(seed.data(), pair.secretKey.data());
    const PublisherKeyPair derived = PublisherKeyPair::fromSeed(seed);
    sodium_memzero(seed.data(), seed.size());
    if (derived.secretKey != pair.secretKey)
        throw PublisherError(file.string() + " is damaged: its halves do not belong together");
    return derived;
}

namespace {

const std::string& signedPath(std::string_view name, const std::optional<std::string>& path)
{
    if (!path)
        throw PublisherError("the updater refuses the entry name " + std::string(name));
    return *path;
}

SignedMessage entryMessage(std::string_view name, std::string_view dateTime, std::uint64_t size)
{
    const std::optional<std::string> path = entryPath(name);
    try {
        return SignedMessage(signedPath(name, path), dateTime, size);
    } catch (const std::invalid_argument&) {
        throw PublisherError("the updater refuses the datetime text of " + std::string(name) +
                             ": it holds a control character");
    }
}

} // namespace

std::string signEntry(const PublisherKeyPair& pair, std::string_view name,
                      std::string_view dateTime, std::string_view bytes)
{
    SignedMessage message = entryMessage(name, dateTime, bytes.size());
    message.add(bytes);
    return hex(message.sign(pair.secretKey));
}

std::string signEntryFile(const PublisherKeyPair& pair, std::string_view name,
                          std::string_view dateTime, std::uint64_t size,
                          const std::filesystem::path& file)
{
    SignedMessage message = entryMessage(name, dateTime, size);
    if (!message.addFile(file.string()))
        throw PublisherError("cannot read " + file.string() + ", or it changed while it was read");
    return hex(message.sign(pair.secretKey));
}

namespace {

// Where path stands: its folder with every link on the way resolved, and its own name as it is,
// so that a link at that name counts as standing there, not where it points.
std::filesystem::path placeOf(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return std::filesystem::weakly_canonical(absolute.parent_path(), ec) / absolute.filename();
}

// The updater's reader takes section names that differ in the case of ASCII letters only (not
// in a double-byte character's bytes) for one, and gives the second the keys of the first.
void checkNamesDistinct(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += "[" + name + "]\r\n";
    const IniText read(text);
    const std::vector<IniText::Section>& sections = read.sections();
    for (const IniText::Section& section : sections) {
        const IniText::Section& first = read.firstOfName(section);
        if (&first != &section)
            throw PublisherError("the updater reads the file names " +
                                 shown(fromCp936(first.name).toStdString()) + " and " +
                                 shown(fromCp936(section.name).toStdString()) +
                                 " as one (they differ in the case of letters only): rename one");
    }
}

} // namespace

ReleaseDescription describeRelease(const PublisherKeyPair& pair,
                                   const std::filesystem::path& releaseDir,
                                   const std::string& dateFormat,
                                   const std::filesystem::path& leaveOut)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (dateFormat.empty())
        throw PublisherError("the date format is empty: every entry needs its date");
    if (!fs::is_directory(releaseDir, ec))
        throw PublisherError(releaseDir.string() + " is not a folder");
    // The description and the copy of it that is written first; whatever stands there now is
    // replaced, and is no file of the release.
    std::vector<fs::path> skipped;
    if (!leaveOut.empty()) {
        skipped.push_back(placeOf(leaveOut));
        skipped.push_back(placeOf(leaveOut.string() + ".partial"));
    }

    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(releaseDir, ec);
    if (ec)
        throw PublisherError("cannot list " + releaseDir.string() + ": " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (std::find(skipped.begin(), skipped.end(), placeOf(it->path())) != skipped.end()) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status))
            continue;
        if (!fs::is_regular_file(status))
            throw PublisherError(it->path().string() + " is neither a file nor a folder");
        if (it->path().filename().string().ends_with(".partial"))
            throw PublisherError(it->path().string() +
                                 " looks like a description that a signing did not finish: "
                                 "remove it, or rename it when the release holds it");
        files.push_back(it->path().lexically_relative(releaseDir));
    }
    if (ec)
        throw PublisherError("cannot list " + releaseDir.string() + ": " + ec.message());
    if (files.empty())
        throw PublisherError(releaseDir.string() + " holds no file to publish");
    std::sort(files.begin(), files.end());

    // Every file is checked before the first is signed, so that a refusal comes at once.
    struct Entry
    {
        std::string name;
        fs::path file;
        std::uint64_t size;
        std::string dateTime;
    };
    std::vector<Entry> entries;
    for (const fs::path& relative : files) {
        std::string utf8;
        for (const fs::path& step : relative) {
            // The description writes "\" between folders: one in a name would read as a folder.
            if (step.string().find('\\') != std::string::npos)
                throw PublisherError("the description cannot name the file " +
                                     shown(relative.string()) +
                                     ": \"\\\" stands between folders there");
            utf8 += (utf8.empty() ? "" : "\\") + step.string();
        }
        const std::string name = cp936FromUtf8(utf8, "the file name");
        checkSectionName(name, shown(utf8));

        const fs::path file = releaseDir / relative;
        struct stat st
        {
        };
        if (::stat(file.c_str(), &st) != 0)
            throw PublisherError("cannot read " + file.string());
        const auto size = static_cast<std::uint64_t>(st.st_size);
        if (size > fileLimit)
            throw PublisherError(file.string() + " is larger than " + std::to_string(fileLimit) +
                                 " bytes, the most the updater takes");
        entries.push_back({name, file, size, localTimeText(st.st_mtime, dateFormat)});
    }

    std::vector<std::string> names;
    for (const Entry& entry : entries)
        names.push_back(entry.name);
    checkNamesDistinct(names);

    ReleaseDescription description;
    for (const Entry& entry : entries) {
        description.text += "[" + entry.name + "]\r\n";
        description.text += "datetime=" + entry.dateTime + "\r\n";
        description.text += "size=" + std::to_string(entry.size) + "\r\n";
        description.text +=
            "signature=" + signEntryFile(pair, entry.name, entry.dateTime, entry.size, entry.file) +
            "\r\n";
        description.files.push_back({entry.name, entry.size, entry.dateTime});
    }
    return description;
}
