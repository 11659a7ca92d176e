#pragma once
#include <string>
#include <string_view>

// Case folding of the letters A to Z only. Every other byte, code page 936 lead and trail bytes
// among them, stays as it is, whatever the process locale says: names of settings, headers and
// address schemes compare so.

inline char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char asciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// A blank: a space or a tab.
inline bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A blank, a line break or another control character: every byte up to 32.
inline bool isBlankOrControl(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The value of a hexadecimal digit in either case, or -1 for any other byte.
inline int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// text without blanks at its ends.
std::string_view trimBlanks(std::string_view text);

// text without blanks and control characters at its ends.
std::string_view trimBlanksAndControls(std::string_view text);

// text with a to z folded to upper case.
std::string asciiUpper(std::string_view text);

// True when text begins with prefix, the letters of text in any case; prefix is given in lower
// case.
bool startsWithNoCase(std::string_view text, std::string_view lowerPrefix);

// text with every byte for which escape(byte) holds written as prefix and two upper-case
// hexadecimal digits: "%" for addresses, "\\x" for messages.
std::string hexEscaped(std::string_view text, std::string_view prefix,
                       bool (*escape)(unsigned char));

// True when text begins with "http://", the scheme in any case.
bool startsWithHttp(std::string_view text);

// True when text begins with "http://" or "https://", the scheme in any case.
bool startsWithWebScheme(std::string_view text);
