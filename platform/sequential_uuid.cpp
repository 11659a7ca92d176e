#include "sequential_uuid.h"

#include <dlfcn.h>

SequentialUuid uuidCreateSequential()
{
    return uuidCreateSequential("libuuid.so.1");
}

SequentialUuid uuidCreateSequential(const char* library)
{
    SequentialUuid result;
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        result.status = UuidStatus::NoLibrary;
        return result;
    }
    using Generate = void (*)(unsigned char out[16]);
    auto generate = reinterpret_cast<Generate>(dlsym(handle, "uuid_generate_time"));
    if (!generate) {
        result.status = UuidStatus::NoSymbol;
        dlclose(handle);
        return result;
    }
    generate(result.bytes.data());
    dlclose(handle);
    // With no network card to take the node from, libuuid makes one up and marks it with the
    // multicast bit, which no card's address has.
    result.status = (result.bytes[10] & 0x01) ? UuidStatus::LocalOnly : UuidStatus::Ok;
    return result;
}
