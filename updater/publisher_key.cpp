#include "publisher_key.h"

#include <exception>

namespace {

// Exactly out.size() bytes from hex digits and nothing else.
template <std::size_t N> bool fromHex(std::string_view hex, std::array<unsigned char, N>& out)
{
    if (hex.size() != 2 * N)
        return false;
    std::size_t length = 0;
    const char* end = nullptr;
    return sodium_hex2bin(out.data(), out.size(), hex.data(), hex.size(), nullptr, &length, &end) ==
               0 &&
           length == N && end == hex.data() + hex.size();
}

} // namespace

PublisherKey::PublisherKey(std::string_view hex)
{
    usable_ = sodium_init() >= 0 && fromHex(hex, key_);
}

bool PublisherKey::verifies(std::string_view entry, std::string_view dateTime, std::uint64_t size,
                            std::string_view signatureHex, const std::string& path) const
{
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (!usable_ || !fromHex(signatureHex, signature))
        return false;
    try {
        SignedMessage message(entry, dateTime, size);
        return message.addFile(path) && message.verify(signature, key_);
    } catch (const std::exception&) {
        // A datetime text that is never signed, or no memory for the block.
        return false;
    }
}
