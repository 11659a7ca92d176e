#pragma once
#include "ini_file.h"

#include <string>
#include <vector>

// The section names of the settings file at path in file order, repeated ones included and the
// nameless "[]" left out: what a test compares a written or parsed file's layout against.
inline std::vector<std::string> sectionNames(const std::string& path)
{
    const IniText text = IniText::fromFile(path);
    std::vector<std::string> names;
    for (const IniText::Section& section : text.sections())
        if (!section.name.empty())
            names.push_back(section.name);
    return names;
}
