#include "update_entry.h"

#include "entry_names.h"
#include "ini_file.h"
#include "publisher_key.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string_view>

namespace {

// Decimal digits only, as the publisher writes a length.
std::optional<std::uint64_t> decimalSize(std::string_view text)
{
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const bool digits = !text.empty() && text.front() >= '0' && text.front() <= '9';
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (!digits || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

} // namespace

std::vector<UpdateEntry> readUpdateEntries(const std::string& descriptionPath)
{
    // A description may name thousands of files: it is parsed once, not once per key.
    return readUpdateEntries(IniText::fromFile(descriptionPath));
}

std::vector<UpdateEntry> readUpdateEntries(const IniText& description)
{
    const std::vector<IniText::Section>& sections = description.sections();
    // A repeated name reads the keys of its first section, as every read of the file does; they
    // are looked up once per name, so that many repetitions of a long section cost no more than
    // the text they take.
    struct Keys
    {
        std::string dateTime;
        std::optional<std::uint64_t> size;
        std::string signature;
    };
    // Per section, where the keys of its first section stand in keys; none while not read yet.
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> keysOf(sections.size(), none);
    std::vector<Keys> keys;
    std::vector<UpdateEntry> entries;
    entries.reserve(sections.size());
    for (const IniText::Section& section : sections) {
        if (section.name.empty())
            continue;
        const IniText::Section& first = description.firstOfName(section);
        std::size_t& index = keysOf[static_cast<std::size_t>(&first - sections.data())];
        if (index == none) {
            auto value = [&first](std::string_view key) {
                const std::string* found = IniText::find(first, key);
                return found ? *found : std::string();
            };
            Keys read{value("datetime"), decimalSize(value("size")), value("signature")};
            // A date with a control byte is none the publisher wrote, and it could carry bytes
            // meant for another field: such an entry keeps nothing that could ever verify.
            if (SignedMessage::hasControlByte(read.dateTime))
                read = Keys{};
            index = keys.size();
            keys.push_back(std::move(read));
        }
        const Keys& entryKeys = keys[index];
        UpdateEntry entry;
        entry.name = section.name;
        entry.path = entryPath(entry.name);
        if (entry.path && isUpdatersOwnPath(*entry.path)) {
            // Its download would be written over the saved description or the journal, or its
            // installation over a download or a backup.
            entry.path.reset();
            entry.updatersOwn = true;
        }
        entry.dateTime = entryKeys.dateTime;
        entry.size = entryKeys.size;
        entry.signature = entryKeys.signature;
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool signedByPublisher(const PublisherKey& key, const UpdateEntry& entry, const std::string& file)
{
    return entry.path && entry.size &&
           key.verifies(*entry.path, entry.dateTime, *entry.size, entry.signature, file);
}

bool signedByPublisher(const PublisherKey& key, const UpdateEntry& entry, int fd)
{
    // The descriptor's own name in /proc opens the very file it holds, never what a name in the
    // folder points to now.
    return fd >= 0 && signedByPublisher(key, entry, "/proc/self/fd/" + std::to_string(fd));
}

bool carriesSignature(const UpdateEntry& entry)
{
    constexpr std::size_t SignatureDigits = 128;
    return entry.size && *entry.size <= INT32_MAX && entry.signature.size() == SignatureDigits &&
           entry.signature.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}
