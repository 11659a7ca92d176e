#pragma once
#include <string>
#include <vector>

// A settings file with Windows profile semantics: section and key names compare case-insensitively,
// blanks around names and values are dropped, a value in matching quotes loses them, ";" starts a
// comment line, the first matching section and key win. Values are kept as raw bytes (code page
// 936). Every call reads the file anew; a missing file reads as empty.
class IniFile
{
public:
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    // Replaces the first matching key line (or adds the key after the section's last key, and the
    // section at the end when missing) and keeps every other line and its order. The file is
    // written beside and renamed over the old one, so a failed write leaves the old file whole.
    // A value is kept up to its first line break, as a reader would see it anyway.
    // Throws std::runtime_error when the file cannot be read or written (also a file without
    // write permission), std::invalid_argument for a name that would not read back as itself: an
    // empty section or key name, a line break in either, a "]" in the section name or a lead byte
    // at its end, a "=" in the key name or a key name starting with ";" or "[". A lead byte
    // (0x81-0xFE) forms a double-byte character only with a trail byte (0x40-0x7E, 0x80-0xFE).
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    // The key lines of the first matching section in file order, as they stand ("key=value", with
    // the name and value as a read gives them: trimmed, unquoted; a repeated key with its own
    // value).
    std::vector<std::string> readSectionValues(const std::string& section) const;

    // The section names in file order, repeated ones included; "[]" has no name and is left out.
    std::vector<std::string> readSections() const;

private:
    std::string path_;
};
