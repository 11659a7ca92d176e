#pragma once
#include "ini_file.h"

#include <optional>
#include <string>

// The player's settings file setup.ini: the day's play counter and its date, the ids of the last
// viewing, whether its stop report was accepted, and the volume knob's position. Every call opens
// the file anew and releases it, so nothing is cached between accesses; a missing key reads as
// its default. Values are code page 936 texts; numbers are decimal texts, and converting them is
// the caller's business.
class SetupIni
{
public:
    // The file at path; the program uses AppPath() + "setup.ini".
    explicit SetupIni(std::string path);

    const std::string& path() const { return ini_.path(); }

    // Section playinfo; every default is "0".
    std::string userId() const;
    std::string flowId() const;
    std::string playedSecs() const; // key qx1
    std::string date() const;
    std::string issubmit() const;
    // Section sys. Nothing when the key is missing (a first start), which the caller tells apart
    // from a stored value; the file's own default would be "0".
    std::optional<std::string> soundVolum() const;

    // The writers throw std::runtime_error when the file cannot be written; the file is then left
    // as it was.
    void setUserId(const std::string& value);
    void setFlowId(const std::string& value);
    void setPlayedSecs(int seconds);
    void setDate(const std::string& value);
    void setIssubmit(const std::string& value);
    void setSec(const std::string& value);
    void setSoundVolum(int left);

private:
    IniFile ini_;
};
