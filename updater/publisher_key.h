#pragma once
#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The message that the update's publisher signs and the updater checks, built in pieces so that
// neither holds a file in memory: libsodium's multi-part Ed25519 (Ed25519ph, a signature of the
// message's SHA-512 digest). The message binds the file to its entry, its release date and its
// length, so that a tampered description can neither pass one signed file off as another, nor an
// old release off as a new one, nor a longer or shorter file off as the signed one:
//   the entry's path (with "/" between folders), a NUL byte, the entry's datetime text as the
//   description writes it, a NUL byte, the file's length in decimal digits, a NUL byte, the
//   file's bytes.
class SignedMessage
{
public:
    SignedMessage(std::string_view entry, std::string_view dateTime, std::uint64_t size);

    // Adds the next of the file's bytes.
    void add(std::string_view bytes);
    // Adds the bytes of the regular file at path, read in large blocks. False, with the message
    // unusable, when the file cannot be read or when it holds other than the size's bytes still
    // missing; nothing past that size is read.
    bool addFile(const std::string& path);

    // The signature of the message with a secret key. Throws std::logic_error unless exactly the
    // size's bytes were added. A message is signed or verified once.
    std::array<unsigned char, crypto_sign_BYTES>
    sign(const std::array<unsigned char, crypto_sign_SECRETKEYBYTES>& secretKey);
    // True when exactly the size's bytes were added and signature is the message's signature
    // with publicKey. Throws nothing.
    bool verify(const std::array<unsigned char, crypto_sign_BYTES>& signature,
                const std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>& publicKey);

private:
    crypto_sign_state state_{};
    std::uint64_t size_;
    std::uint64_t added_ = 0;
    bool failed_ = false;
};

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
    // one whose length is not size, or one that cannot be read. Reads the file once, in blocks.
    // Throws nothing.
    bool verifies(std::string_view entry, std::string_view dateTime, std::uint64_t size,
                  std::string_view signatureHex, const std::string& path) const;

private:
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key_{};
    bool usable_ = false;
};
