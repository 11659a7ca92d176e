#pragma once
#include "signed_message.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The update publisher's Ed25519 public key, which every downloaded file must carry a signature
// of (a SignedMessage) before it is installed.
class PublisherKey
{
public:
    // hex is the key as 64 hexadecimal digits; anything else gives a key that verifies nothing.
    explicit PublisherKey(std::string_view hex);

    bool usable() const { return usable_; }

    // True when signatureHex (128 hexadecimal digits) is the publisher's signature of the file at
    // path as entry with that datetime text and that size. False otherwise: for an unusable key,
    // a malformed signature, a file that is not the signed one (an incomplete download included),
    // one whose length is not size, or one that cannot be read, and for a datetime text with a
    // control byte, which is never signed. Reads the file once, in blocks.
    // Throws nothing.
    bool verifies(std::string_view entry, std::string_view dateTime, std::uint64_t size,
                  std::string_view signatureHex, const std::string& path) const;

private:
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key_{};
    bool usable_ = false;
};
