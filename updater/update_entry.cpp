#include "update_entry.h"

#include "entry_names.h"
#include "ini_file.h"
#include "publisher_key.h"

#include <charconv>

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
    const IniFile description(descriptionPath);
    std::vector<UpdateEntry> entries;
    for (std::string& name : description.readSections()) {
        UpdateEntry entry;
        entry.path = entryPath(name);
        entry.dateTime = description.readString(name, "datetime", "");
        entry.signature = description.readString(name, "signature", "");
        entry.size = decimalSize(description.readString(name, "size", ""));
        entry.name = std::move(name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<std::string> entryNames(const std::vector<UpdateEntry>& entries)
{
    std::vector<std::string> names;
    names.reserve(entries.size());
    for (const UpdateEntry& entry : entries)
        names.push_back(entry.name);
    return names;
}

bool signedByPublisher(const PublisherKey& key, const UpdateEntry& entry, const std::string& file)
{
    return entry.path && entry.size &&
           key.verifies(*entry.path, entry.dateTime, *entry.size, entry.signature, file);
}
