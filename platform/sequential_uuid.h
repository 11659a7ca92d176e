#pragma once
#include <array>
#include <cstdint>

// How unique the UUID is, or why there is none, by status code.
enum class UuidStatus : long {
    Ok = 0,           // the node (bytes 10 to 15) is a network card's address
    LocalOnly = 1824, // RPC_S_UUID_LOCAL_ONLY: unique on this computer only
    NoLibrary = -1,   // libuuid.so.1 could not be loaded
    NoSymbol = -2,    // it has no uuid_generate_time
};

struct SequentialUuid
{
    std::array<std::uint8_t, 16> bytes{};
    UuidStatus status = UuidStatus::NoLibrary;
};

// A time-based UUID from libuuid, loaded at run time, in libuuid's byte order (RFC 4122); bytes
// 10 to 15 are the node. Never throws: a missing library or symbol is its status.
SequentialUuid uuidCreateSequential();
// The same from the library of that name or path (dlopen's rules).
SequentialUuid uuidCreateSequential(const char* library);
