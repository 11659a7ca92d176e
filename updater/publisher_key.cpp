#include "publisher_key.h"

#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_BYTES == 64);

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

// Large blocks keep the system calls' share of the time small against the hashing.
constexpr std::size_t blockSize = std::size_t{1} << 20;

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

SignedMessage::SignedMessage(std::string_view entry, std::string_view dateTime, std::uint64_t size)
    : size_(size)
{
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    crypto_sign_init(&state_);
    const std::string header =
        std::string(entry) + '\0' + std::string(dateTime) + '\0' + std::to_string(size) + '\0';
    crypto_sign_update(&state_, reinterpret_cast<const unsigned char*>(header.data()),
                       header.size());
}

void SignedMessage::add(std::string_view bytes)
{
    if (bytes.size() > size_ - added_) {
        failed_ = true;
        return;
    }
    crypto_sign_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    added_ += bytes.size();
}

bool SignedMessage::addFile(const std::string& path)
{
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st
    {
    };
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        failed_ = true;
        return false;
    }
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const auto block = std::make_unique<char[]>(blockSize);
    // One byte more than is missing is asked for at most, so that a longer file shows itself
    // without its rest being read.
    for (;;) {
        const std::uint64_t missing = size_ - added_;
        const std::size_t wanted =
            missing < blockSize ? static_cast<std::size_t>(missing) + 1 : blockSize;
        const auto n = ::read(fd.get(), block.get(), wanted);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed_ = true;
            return false;
        }
        if (n == 0) {
            // A file that is shorter than the size, or shrank while it was read, is not the file
            // that was signed.
            failed_ = failed_ || added_ != size_;
            return !failed_;
        }
        add(std::string_view(block.get(), static_cast<std::size_t>(n)));
        if (failed_)
            return false;
    }
}

std::array<unsigned char, crypto_sign_BYTES>
SignedMessage::sign(const std::array<unsigned char, crypto_sign_SECRETKEYBYTES>& secretKey)
{
    if (failed_ || added_ != size_)
        throw std::logic_error("a signed message needs exactly the bytes of its size");
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_final_create(&state_, signature.data(), nullptr, secretKey.data());
    // The digest's state is spent.
    failed_ = true;
    return signature;
}

bool SignedMessage::verify(const std::array<unsigned char, crypto_sign_BYTES>& signature,
                           const std::array<unsigned char, crypto_sign_PUBLICKEYBYTES>& publicKey)
{
    const bool verified =
        !failed_ && added_ == size_ &&
        crypto_sign_final_verify(&state_, signature.data(), publicKey.data()) == 0;
    failed_ = true;
    return verified;
}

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
        // No memory for the block.
        return false;
    }
}
