/*
 * Reads and writes the settings file through IniFile, mapping each accessor to a single key in
 * section playinfo or sys.
 */
#include "setup_ini.h"

#include <utility>

namespace {
// These section names are shared by the readers and the writers, so a key written by a setter is
// found by its matching reader.
const char* const playinfo = "playinfo";
const char* const sys = "sys";
} // namespace

SetupIni::SetupIni(std::string path) : ini_(std::move(path)) {}

std::string SetupIni::userId() const
{
    return ini_.readString(playinfo, "userid", "0");
}

std::string SetupIni::flowId() const
{
    return ini_.readString(playinfo, "flowid", "0");
}

// The played seconds are kept under key qx1 rather than a name of their own, and setPlayedSecs
// writes the same key.
std::string SetupIni::playedSecs() const
{
    return ini_.readString(playinfo, "qx1", "0");
}

std::string SetupIni::date() const
{
    return ini_.readString(playinfo, "date", "0");
}

std::string SetupIni::issubmit() const
{
    return ini_.readString(playinfo, "issubmit", "0");
}

std::optional<std::string> SetupIni::soundVolum() const
{
    // No stored value can hold a line break, so this default marks a missing key.
    const std::string missing = "\n";
    std::string value = ini_.readString(sys, "soundVolum", missing);
    // Only the line-break default can come back here for an absent key, so any other text, "0"
    // included, counts as a stored volume.
    if (value == missing)
        return std::nullopt;
    return value;
}

void SetupIni::setUserId(const std::string& value)
{
    ini_.writeString(playinfo, "userid", value);
}

void SetupIni::setFlowId(const std::string& value)
{
    ini_.writeString(playinfo, "flowid", value);
}

void SetupIni::setPlayedSecs(int seconds)
{
    // The count is stored as decimal text: 3600 is written as "3600", and playedSecs reads it back
    // as that text for the caller to convert.
    ini_.writeString(playinfo, "qx1", std::to_string(seconds));
}

void SetupIni::setDate(const std::string& value)
{
    ini_.writeString(playinfo, "date", value);
}

void SetupIni::setIssubmit(const std::string& value)
{
    ini_.writeString(playinfo, "issubmit", value);
}

void SetupIni::setSec(const std::string& value)
{
    // Key sec is written here, but no reader in this class reads it back.
    ini_.writeString(playinfo, "sec", value);
}

void SetupIni::setSoundVolum(int left)
{
    // One level, named left, is stored as decimal text, and soundVolum later returns that text
    // unchanged.
    ini_.writeString(sys, "soundVolum", std::to_string(left));
}
