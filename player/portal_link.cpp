/*
 * Takes the text after the first "#" of a browser address and turns each "%" with two hexadecimal
 * digits into one byte; other "%" signs are copied as they stand.
 */
#include "portal_link.h"

#include "ascii_text.h"

std::optional<std::string> programmeLinkText(std::string_view address)
{
    auto hash = address.find('#');
    if (hash == std::string_view::npos || hash == 0)
        return std::nullopt;
    std::string text;
    for (std::size_t i = hash + 1; i < address.size(); ++i) {
        if (address[i] == '%' && i + 2 < address.size()) {
            int high = hexDigitValue(address[i + 1]), low = hexDigitValue(address[i + 2]);
            if (high >= 0 && low >= 0) {
                // For example, "%4A" gives 4 * 16 + 10 = 74, and i skips both digits.
                text += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        text += address[i];
    }
    return text;
}
