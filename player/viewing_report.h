#pragma once
#include "sequential_uuid.h"

#include <string>

// The network card's address from two sequential UUIDs: their node bytes as "00-1A-2B-3C-4D-5E",
// or the empty text when either call failed (a UUID unique only on this computer included) or the
// two nodes differ.
std::string macAddressFrom(const SequentialUuid& first, const SequentialUuid& second);

// The network card's address of this machine, asked anew each time; empty when there is none.
std::string GetMacAddress();
