#pragma once
#include <string>
#include <vector>

// A settings file with Windows profile semantics: section and key names compare case-insensitively,
// blanks around names and values are dropped, a value in matching quotes loses them, ";" starts a
// comment line, the first matching section and key win. Values are kept as raw bytes (code page 936).
// Every call reads the file anew; a missing file reads as empty.
class IniFile
{
public:
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    // Replaces the first matching key line (or adds the key, and the section when missing) and keeps
    // every other line and its order. The file is written beside and renamed over the old one, so a
    // failed write leaves the old file whole.
    // Throws std::runtime_error when the file cannot be written.
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    // The key lines of the first matching section in file order, as they stand ("key=value").
    std::vector<std::string> readSectionValues(const std::string& section) const;

    // The section names in file order.
    std::vector<std::string> readSections() const;

private:
    std::string path_;
};
