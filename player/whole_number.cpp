#include "whole_number.h"

#include "codepage.h"
#include "convert_error.h"

#include <cstdint>

int strToInt(const std::string& text)
{
    // The message goes to the error box, which takes UTF-8; the text is code page 936 and may
    // hold a NUL that would cut the message short.
    auto fail = [&text]() -> int {
        throw ConvertError("'" + textForMessage(text) + "' is not a valid integer value");
    };
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    if (i == text.size())
        return fail();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return fail();
        value = value * 10 + (c - '0');
        if (value > std::int64_t{INT32_MAX} + 1)
            return fail();
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX || value < INT32_MIN)
        return fail();
    return static_cast<int>(value);
}
