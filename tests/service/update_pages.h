#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class TestService;
struct PublisherKeyPair;

// The update server of the local test service, playing the update's publisher: the update
// description "<SubSys>.htm" in a folder of the service, one section per file with its datetime,
// its size and the publisher's signature, and each file served from disk with byte ranges.
namespace UpdatePaths {
inline constexpr const char* folder = "/update/";
} // namespace UpdatePaths

struct UpdateFile
{
    // The section name as the description writes it ("\" between folders allowed). The file is
    // served at the folder + this name with "/" between folders.
    std::string name;
    // The key datetime, in the client's regional format; empty leaves the key out.
    std::string dateTime;
    std::string bytes;
    // Nothing: the key signature holds the test publisher's signature of the file. Otherwise
    // this text stands there instead ("" leaves the key out).
    std::optional<std::string> signature{};
    // Nothing: the key size holds the length of bytes. Otherwise this text stands there instead
    // ("" leaves the key out).
    std::optional<std::string> size{};
};

struct UpdateConfig
{
    std::string subSys = "zelmora";
    std::vector<UpdateFile> files;
};

// Writes the files into dir (which must exist) and registers the description and the files on
// service, replacing what an earlier call registered for the same names. Returns the description
// it serves.
std::string registerUpdatePages(TestService& service, const UpdateConfig& config,
                                const std::filesystem::path& dir);

// The test publisher's public key as 64 hex digits. Its key pair comes from a fixed seed, so that
// the default deployment (configured with this key) installs what the test service signs.
std::string testPublisherKey();
// The test publisher's key pair, for a test that signs what the publisher's command never would.
const PublisherKeyPair& testPublisherKeyPair();
// The test publisher's signature (128 hex digits) of a file's bytes offered as the entry named
// entry in the description ("\" between folders allowed) with that datetime, signed as the
// publisher's command signs; throws PublisherError for a name that the updater refuses.
std::string testPublisherSignature(const std::string& entry, const std::string& dateTime,
                                   const std::string& bytes);
