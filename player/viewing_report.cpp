/*
 * Derives the machine's network card address from the node bytes of two sequential UUIDs.
 */
#include "viewing_report.h"

#include <cstdio>

std::string macAddressFrom(const SequentialUuid& first, const SequentialUuid& second)
{
    if (first.status != UuidStatus::Ok || second.status != UuidStatus::Ok)
        return {};
    std::string text;
    // Bytes 10 to 15 form the six-byte node field; both UUIDs must agree on each byte, so a node
    // that changed between the calls gives the empty text.
    for (int i = 10; i < 16; ++i) {
        if (first.bytes[i] != second.bytes[i])
            return {};
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", first.bytes[i]);
        if (!text.empty())
            text += '-';
        text += digits;
    }
    return text;
}

std::string GetMacAddress()
{
    const SequentialUuid first = uuidCreateSequential();
    if (first.status != UuidStatus::Ok)
        return {};
    // The second UUID is requested only after the first has succeeded.
    return macAddressFrom(first, uuidCreateSequential());
}
