#include "signed_message.h"

#include "file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

static_assert(crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_BYTES == 64);

namespace {

// Large blocks keep the system calls' share of the time small against the hashing.
constexpr std::size_t blockSize = std::size_t{1} << 20;

} // namespace

bool SignedMessage::hasControlByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

SignedMessage::SignedMessage(std::string_view entry, std::string_view dateTime, std::uint64_t size)
    : size_(size)
{
    if (hasControlByte(dateTime))
        throw std::invalid_argument("a datetime text with a control byte is never signed");
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
    crypto_sign_init(&state_);
    crypto_sign_update(&state_, reinterpret_cast<const unsigned char*>(context.data()),
                       context.size());
    addField(entry);
    addField(dateTime);
    addLength(size);
}

void SignedMessage::addLength(std::uint64_t length)
{
    std::array<unsigned char, 8> bytes{};
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(length & 0xFF);
        length >>= 8;
    }
    crypto_sign_update(&state_, bytes.data(), bytes.size());
}

void SignedMessage::addField(std::string_view bytes)
{
    addLength(bytes.size());
    crypto_sign_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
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
    // Not waiting at the open: a pipe put in a file's place would hold it until someone writes.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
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
