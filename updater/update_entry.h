#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class IniText;
class PublisherKey;

// The longest update description the updater fetches, and reads back from update/ (with the
// line break it adds).
constexpr std::size_t MaxDescriptionBytes = 4 * 1024 * 1024;

// One file that the update description names, with what the pass and the installation need of
// it, worked out once when the description is read.
struct UpdateEntry
{
    // The section name as the description writes it (code page 936): the row's caption.
    std::string name;
    // The path below the updater's folder that the name stands for (see entryPath); nothing when
    // it would lead outside the folder or to the updater's own files (updatersOwn), and then the
    // entry is neither downloaded nor installed.
    std::optional<std::string> path;
    // True when the name leads where the updater keeps its own files (isUpdatersOwnPath).
    bool updatersOwn = false;
    // The datetime key's text as written, empty when the key is missing. A text with a control
    // byte is refused as it is read: the entry then has no datetime, no size and no signature.
    std::string dateTime;
    // The signature key's text: the publisher's signature in hexadecimal digits, or empty.
    std::string signature;
    // The size key: the file's length in bytes, which the signature binds; nothing when the key
    // is missing or is not a decimal number, and then no file is the signed one.
    std::optional<std::uint64_t> size;
};

// The entries of the saved update description at descriptionPath, in file order.
// Throws std::runtime_error when the file cannot be read.
std::vector<UpdateEntry> readUpdateEntries(const std::string& descriptionPath);
// The entries of the description parsed as description, in file order. Throws nothing.
std::vector<UpdateEntry> readUpdateEntries(const IniText& description);

// True when the file at file is the one the publisher signed for entry (its path, its date and
// its size). False for an entry outside the folder or without a size. Throws nothing.
bool signedByPublisher(const PublisherKey& key, const UpdateEntry& entry, const std::string& file);
// The same for the open file fd, read from its first byte: the file verified is the one held,
// whatever its name comes to stand for meanwhile. Throws nothing.
bool signedByPublisher(const PublisherKey& key, const UpdateEntry& entry, int fd);

// True when entry carries what a signed file needs: a size the downloader can fetch and a
// signature of the publisher's form (128 hexadecimal digits). Without them no file can be the
// signed one, so none is fetched.
bool carriesSignature(const UpdateEntry& entry);
