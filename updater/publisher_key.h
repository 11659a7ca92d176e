#pragma once
#include <array>
#include <string>
#include <string_view>

// The update publisher's Ed25519 public key, which every downloaded file must carry a signature
// of before it is installed (libsodium's detached signatures). What the publisher signs binds the
// file to its entry and its release date, so that a tampered description can neither pass one
// signed file off as another nor an old release off as a new one:
//   the entry's path (with "/" between folders), a NUL byte, the entry's datetime text as the
//   description writes it, a NUL byte, the file's bytes.
class PublisherKey
{
public:
    // hex is the key as 64 hexadecimal digits; anything else gives a key that verifies nothing.
    explicit PublisherKey(std::string_view hex);

    bool usable() const { return usable_; }

    // True when signatureHex (128 hexadecimal digits) is the publisher's signature of the file at
    // path as entry with that datetime text. False otherwise: for an unusable key, a malformed
    // signature, a file that is not the signed one (an incomplete download included) or that
    // cannot be read. Throws nothing.
    bool verifies(std::string_view entry, std::string_view dateTime, std::string_view signatureHex,
                  const std::string& path) const;

    // The bytes that the publisher signs.
    static std::string signedMessage(std::string_view entry, std::string_view dateTime,
                                     std::string_view fileBytes);

private:
    std::array<unsigned char, 32> key_{};
    bool usable_ = false;
};
