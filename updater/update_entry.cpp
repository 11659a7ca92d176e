#include "update_entry.h"

#include "entry_names.h"
#include "ini_file.h"
#include "publisher_key.h"

std::vector<UpdateEntry> readUpdateEntries(const std::string& descriptionPath)
{
    const IniFile description(descriptionPath);
    std::vector<UpdateEntry> entries;
    for (std::string& name : description.readSections()) {
        UpdateEntry entry;
        entry.path = entryPath(name);
        entry.dateTime = description.readString(name, "datetime", "");
        entry.signature = description.readString(name, "signature", "");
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
    return entry.path && key.verifies(*entry.path, entry.dateTime, entry.signature, file);
}
