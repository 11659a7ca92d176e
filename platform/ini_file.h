#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A settings file of sections and "key=value" lines: section and key names compare without case,
// blanks around names and values are dropped, a value in matching quotes loses them, ";" starts a
// comment line, the first matching section and key win. Values are kept as raw bytes (code page
// 936). A UTF-8 byte-order mark before the first line is no part of it (a write keeps it). Every
// call reads the file anew; a missing file reads as empty. Reading a text costs time in
// proportion to its length, whatever its shape.
class IniFile
{
public:
    explicit IniFile(std::string path);

    const std::string& path() const { return path_; }

    std::string readString(const std::string& section, const std::string& key,
                           const std::string& defaultValue) const;

    // Replaces the first matching key line (or adds the key after the section's last key, and the
    // section at the end when missing) and keeps every other line and its order. The file is
    // written beside (a hidden ".name.XXXXXX"), flushed to the disk and renamed over the old one,
    // and the folder flushed after, so a failed write, or a crash, leaves the old file whole.
    // A value is kept up to its first line break, as a reader would see it anyway.
    // Throws std::runtime_error when the file cannot be read or written (also a file without
    // write permission), std::invalid_argument for a name that would not read back as itself: an
    // empty section or key name, a line break in either, a "]" in the section name or a lead byte
    // at its end, a "=" in the key name or a key name starting with ";" or "[". A lead byte
    // (0x81-0xFE) forms a double-byte character only with a trail byte (0x40-0x7E, 0x80-0xFE).
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    // Removes the hidden temporary files beside the file that writes ended before their rename
    // left (a process killed in the middle of one). Throws nothing; what cannot be removed stays.
    void removeLeftovers();

    // The key lines of the first matching section in file order, as they stand ("key=value", with
    // the name and value as a read gives them: trimmed, unquoted; a repeated key with its own
    // value).
    std::vector<std::string> readSectionValues(const std::string& section) const;

private:
    std::string path_;
};

// A settings text read once: its sections and keys parsed in one go, with the same semantics as
// IniFile's reads, for a reader that asks for many keys of one large file.
class IniText
{
public:
    // One section as it stands in the text, repeated ones included.
    struct Section
    {
        std::string name;
        // The key lines in order: name and value as a read gives them (trimmed, unquoted).
        std::vector<std::pair<std::string, std::string>> keys;
    };

    explicit IniText(std::string_view text);
    // The file's text, read once; a missing or unreadable file reads as empty, as IniFile's do.
    static IniText fromFile(const std::string& path);

    // The sections in text order, repeated ones and "[]" included.
    const std::vector<Section>& sections() const { return sections_; }
    // As IniFile::readString: the first matching section's first matching key.
    std::string readString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // The value of the first key of section named key; nullptr when there is none.
    static const std::string* find(const Section& section, std::string_view key);
    // The first section with that name; nullptr when there is none.
    const Section* findSection(std::string_view name) const;
    // The first section with the name of section, one of sections() (itself when it is the
    // first): what every read of a repeated name reads.
    const Section& firstOfName(const Section& section) const;

    // How many texts were parsed in this process so far: tests see from it that a reader parses
    // a file once.
    static std::size_t parseCount();

private:
    std::vector<Section> sections_;
    // Each name's first section, by the name folded as names compare. Ordered, not hashed: the
    // names come from outside, and no choice of them makes a lookup slow.
    std::map<std::string, std::size_t, std::less<>> first_;
    // Per section, the index of the first section with its name.
    std::vector<std::size_t> firstOf_;
};
