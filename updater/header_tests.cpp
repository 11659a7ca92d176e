/*
 * Recognises three kinds of HTTP header line by a case-folded match at the start of the line. Only
 * Content-Length is parsed further: its value must be decimal digits that fit a signed 32-bit
 * integer.
 */
#include "header_tests.h"

#include "ascii_text.h"

#include <string>

std::optional<std::int32_t> ContentLengthTest(std::string_view line)
{
    constexpr std::string_view name = "content-length: ";
    if (!startsWithNoCase(line, name))
        return std::nullopt;
    std::string_view value = trimBlanksAndControls(line.substr(name.size()));
    // A negative length is no length at all: taken as one, it would make any local file look
    // complete.
    if (value.empty())
        throw LengthError("Content-Length without a value");
    std::int64_t n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            throw LengthError("'" + std::string(value) + "' is not a valid length");
        // n is 64-bit and is checked after every digit, so it never exceeds INT32_MAX * 10 + 9.
        // For example, "2147483648" passes nine digits and fails on the tenth.
        n = n * 10 + (c - '0');
        if (n > INT32_MAX)
            throw LengthError("'" + std::string(value) + "' is not a valid length");
    }
    return static_cast<std::int32_t>(n);
}

bool ContentRangeTest(std::string_view line)
{
    return startsWithNoCase(line, "content-range:");
}

bool ChunkedTest(std::string_view line)
{
    constexpr std::string_view name = "transfer-encoding:";
    if (!startsWithNoCase(line, name))
        return false;
    std::string value;
    for (char c : line.substr(name.size()))
        value += asciiLower(c);
    return value.find("chunked") != std::string::npos;
}
