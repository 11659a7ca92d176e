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
// old release off as a new one, nor a longer or shorter file off as the signed one. Each field
// carries its length before it, so that no bytes can move from one field into the next and the
// same message never reads as other fields:
//   the context label (the 28 bytes "zelmora signed update file\0\x02"),
//   the entry path's length, the path (with "/" between folders),
//   the datetime text's length, the text as the description writes it,
//   the file's length, the file's bytes,
// every length as 8 bytes, least significant first.
class SignedMessage
{
public:
    // The label that opens every message: no message of another kind is ever one of these.
    static constexpr std::string_view context{"zelmora signed update file\0\x02", 28};

    // Throws std::invalid_argument for a datetime text holding a control byte (0x00-0x1F, 0x7F),
    // which no date the publisher writes has and no settings reader gives back as written, and
    // std::runtime_error when libsodium cannot start.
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

    // True when text holds a control byte (0x00-0x1F or 0x7F).
    static bool hasControlByte(std::string_view text);

private:
    void addField(std::string_view bytes);
    void addLength(std::uint64_t length);

    crypto_sign_state state_{};
    std::uint64_t size_;
    std::uint64_t added_ = 0;
    bool failed_ = false;
};
