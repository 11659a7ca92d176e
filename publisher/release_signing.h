#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The update publisher's side of the signatures that PublisherKey checks: the publisher's key
// pair and its files, the signature of one file, and the update description of a release folder.
// The signed message is the SignedMessage of the entry's path (entryPath), so that what is signed
// here is exactly what the updater checks.

struct PublisherError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct PublisherKeyPair
{
    std::array<unsigned char, 32> publicKey{};
    std::array<unsigned char, 64> secretKey{};

    // A fresh pair from the system's randomness.
    static PublisherKeyPair generate();
    // The pair that a 32-byte seed gives; the same seed gives the same pair.
    static PublisherKeyPair fromSeed(const std::array<unsigned char, 32>& seed);

    // The public key as the 64 hexadecimal digits that ZELMORA_PUBLISHER_KEY takes.
    std::string publicKeyHex() const;
};

// The key files that keygen writes into a folder.
namespace PublisherFiles {
inline constexpr const char* secret = "publisher.secret";
inline constexpr const char* publicKey = "publisher.pub";
} // namespace PublisherFiles

// Writes dir/publisher.secret (the secret key as 128 hexadecimal digits, readable and writable
// by its owner only) and dir/publisher.pub (the public key's 64 hexadecimal digits), each ending
// in a line break; creates dir when missing. Refuses (PublisherError) to replace either file:
// a secret that is overwritten is lost for good.
void writeKeyFiles(const PublisherKeyPair& pair, const std::filesystem::path& dir);
// The pair from a secret key file written by writeKeyFiles; PublisherError for anything else,
// and for a file that group or others may read or write.
PublisherKeyPair readSecretKeyFile(const std::filesystem::path& file);

// The publisher's signature (128 hexadecimal digits) of a file's bytes offered as the entry named
// name in the description (code page 936, "\" between folders allowed) with that datetime text.
// PublisherError when the updater would refuse the name or the datetime text (a control byte).
std::string signEntry(const PublisherKeyPair& pair, std::string_view name,
                      std::string_view dateTime, std::string_view bytes);
// The same for the bytes of file, read in blocks, which must be size bytes long. PublisherError
// also when the file cannot be read or its length is not size.
std::string signEntryFile(const PublisherKeyPair& pair, std::string_view name,
                          std::string_view dateTime, std::uint64_t size,
                          const std::filesystem::path& file);

// One file that a release description lists.
struct DescribedFile
{
    // The section name, as the description writes it (code page 936, "\" between folders).
    std::string name;
    std::uint64_t size = 0;
    // The datetime text (code page 936).
    std::string dateTime;
};

struct ReleaseDescription
{
    // The description's text.
    std::string text;
    // The files it lists, in its order.
    std::vector<DescribedFile> files;
};

// The update description of every file in releaseDir and its folders, in code page 936 with CRLF
// lines: per file, in the order of their paths, a section named by its path below releaseDir
// with "\" between folders, and the keys datetime (its modification time as local time written
// with the strftime pattern dateFormat), size (its length in bytes) and signature. The file
// leaveOut (the description itself, when it is written into the release folder) is not listed,
// nor leaveOut + ".partial" (its copy being written, which a run that was cut off may have left).
// Every file is checked before any is signed. PublisherError for an empty dateFormat, or one
// whose text the description cannot carry as written (a control character or line break, blanks
// at its ends, quotes around it); for a file or folder whose name the description cannot carry
// (a "\" in it, among others) or the updater would refuse; for two names that the updater reads
// as one (they differ in the case of ASCII letters only); for another file named "*.partial" (a
// description that another run did not finish); for a file longer than 2147483647 bytes; for
// anything but files and folders; for a file that cannot be read; and for a release without any
// file.
ReleaseDescription describeRelease(const PublisherKeyPair& pair,
                                   const std::filesystem::path& releaseDir,
                                   const std::string& dateFormat,
                                   const std::filesystem::path& leaveOut = {});
