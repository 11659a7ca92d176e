#pragma once
#include <cstddef>
#include <string_view>

// Case folding for the protocol texts of the update server (schemes, header names): only the
// letters A to Z are folded, so the bytes of code page 936 characters never change.

inline char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when text begins with lowerPrefix, which is given in lower case, in any case of its
// letters.
inline bool startsWithFolded(std::string_view text, std::string_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
        if (asciiLower(text[i]) != lowerPrefix[i])
            return false;
    return true;
}
