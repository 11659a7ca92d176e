#include "update_pages.h"

#include "test_service.h"

#include <sodium.h>

#include <array>
#include <fstream>
#include <stdexcept>

namespace {

// Not a secret: anyone may sign as the test publisher, which is what a test wants.
constexpr char seedText[] = "zelmora test publisher seed 2026";
static_assert(sizeof seedText - 1 == crypto_sign_SEEDBYTES);

struct KeyPair
{
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
};

const KeyPair& testKeyPair()
{
    static const KeyPair pair = [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium cannot start");
        KeyPair p;
        crypto_sign_seed_keypair(p.publicKey.data(), p.secretKey.data(),
                                 reinterpret_cast<const unsigned char*>(seedText));
        return p;
    }();
    return pair;
}

template <std::size_t N> std::string hex(const std::array<unsigned char, N>& bytes)
{
    std::string out(2 * N + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes.data(), N);
    out.pop_back();
    return out;
}

std::string withSlashes(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

} // namespace

std::string testPublisherKey()
{
    return hex(testKeyPair().publicKey);
}

std::string testPublisherSignature(const std::string& entry, const std::string& dateTime,
                                   const std::string& bytes)
{
    std::string message = entry;
    message += '\0';
    message += dateTime;
    message += '\0';
    message += bytes;
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         testKeyPair().secretKey.data());
    return hex(signature);
}

std::string registerUpdatePages(TestService& service, const UpdateConfig& config,
                                const std::filesystem::path& dir)
{
    std::string description;
    for (std::size_t i = 0; i < config.files.size(); ++i) {
        const UpdateFile& file = config.files[i];
        const std::string path = withSlashes(file.name);
        // Stored by number: a name may well lead outside dir, which is what some tests offer.
        const std::filesystem::path stored = dir / ("update-file-" + std::to_string(i));
        std::ofstream out(stored, std::ios::binary | std::ios::trunc);
        out << file.bytes;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + stored.string());
        service.setFile(UpdatePaths::folder + path, stored);

        description += "[" + file.name + "]\r\n";
        if (!file.dateTime.empty())
            description += "datetime=" + file.dateTime + "\r\n";
        std::string signature =
            file.signature.value_or(testPublisherSignature(path, file.dateTime, file.bytes));
        if (!signature.empty())
            description += "signature=" + signature + "\r\n";
    }
    service.setPage(UpdatePaths::folder + config.subSys + ".htm", description);
    return description;
}
