#include "publisher_key.h"

#include <sodium.h>

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static_assert(crypto_sign_PUBLICKEYBYTES == 32);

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

// Appends the bytes of the regular file at path to message.
bool appendFile(const std::string& path, std::string& message)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        std::size_t start = message.size();
        message.resize(start + static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < static_cast<std::size_t>(st.st_size)) {
            auto n = ::read(fd, message.data() + start + done,
                            static_cast<std::size_t>(st.st_size) - done);
            if (n < 0 && errno == EINTR)
                continue;
            // A file that shrinks while it is read is not the file that was signed.
            ok = n > 0;
            if (ok)
                done += static_cast<std::size_t>(n);
        }
        // Nor is one that grows.
        char extra;
        ok = ok && ::read(fd, &extra, 1) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

PublisherKey::PublisherKey(std::string_view hex)
{
    usable_ = sodium_init() >= 0 && fromHex(hex, key_);
}

bool PublisherKey::verifies(std::string_view entry, std::string_view dateTime,
                            std::string_view signatureHex, const std::string& path) const
{
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    if (!usable_ || !fromHex(signatureHex, signature))
        return false;
    try {
        std::string message = signedMessage(entry, dateTime, {});
        if (!appendFile(path, message))
            return false;
        return crypto_sign_verify_detached(signature.data(),
                                           reinterpret_cast<const unsigned char*>(message.data()),
                                           message.size(), key_.data()) == 0;
    } catch (const std::exception&) {
        // No memory for the file's bytes.
        return false;
    }
}

std::string PublisherKey::signedMessage(std::string_view entry, std::string_view dateTime,
                                        std::string_view fileBytes)
{
    std::string message;
    message.reserve(entry.size() + dateTime.size() + 2 + fileBytes.size());
    message.append(entry);
    message += '\0';
    message.append(dateTime);
    message += '\0';
    message.append(fileBytes);
    return message;
}
