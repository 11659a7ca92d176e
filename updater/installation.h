#pragma once
#include "update_entry.h"

#include <cstddef>
#include <string>
#include <vector>

class PublisherKey;

// Installs the downloaded files of entries into the updater's folder appPath (ending in "/"):
// first the installed file of every entry is copied to backup/ as name + ".bak" (replacing an
// older backup), then every downloaded file in update/ that the publisher signed replaces its
// installed file, taking the mode that file should have, and every downloaded file is deleted,
// installed or not. Entries outside the folder are left alone. Errors of the copies and deletions
// are ignored. Gives the indexes of the entries whose downloaded file was refused. Throws nothing.
std::vector<std::size_t> installEntries(const std::vector<UpdateEntry>& entries,
                                        const std::string& appPath, const PublisherKey& key);
