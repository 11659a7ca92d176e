#include "update_pages.h"

#include "test_service.h"

#include "entry_names.h"
#include "release_signing.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>

namespace {

// Not a secret: anyone may sign as the test publisher, which is what a test wants.
constexpr char seedText[] = "zelmora test publisher seed 2026";
static_assert(sizeof seedText - 1 == 32);

} // namespace

const PublisherKeyPair& testPublisherKeyPair()
{
    static const PublisherKeyPair pair = [] {
        std::array<unsigned char, 32> seed{};
        std::copy_n(seedText, seed.size(), seed.begin());
        return PublisherKeyPair::fromSeed(seed);
    }();
    return pair;
}

std::string testPublisherKey()
{
    return testPublisherKeyPair().publicKeyHex();
}

std::string testPublisherSignature(const std::string& entry, const std::string& dateTime,
                                   const std::string& bytes)
{
    return signEntry(testPublisherKeyPair(), entry, dateTime, bytes);
}

std::string registerUpdatePages(TestService& service, const UpdateConfig& config,
                                const std::filesystem::path& dir)
{
    std::string description;
    for (std::size_t i = 0; i < config.files.size(); ++i) {
        const UpdateFile& file = config.files[i];
        // A name that the updater refuses is never requested nor checked: any place and any
        // signature do for it.
        const std::optional<std::string> path = entryPath(file.name);
        // Stored by number: a name may well lead outside dir, which is what some tests offer.
        const std::filesystem::path stored = dir / ("update-file-" + std::to_string(i));
        std::ofstream out(stored, std::ios::binary | std::ios::trunc);
        out << file.bytes;
        out.close();
        if (!out)
            throw std::runtime_error("cannot write " + stored.string());
        service.setFile(UpdatePaths::folder + path.value_or(file.name), stored);

        description += "[" + file.name + "]\r\n";
        if (!file.dateTime.empty())
            description += "datetime=" + file.dateTime + "\r\n";
        const std::string size = file.size.value_or(std::to_string(file.bytes.size()));
        if (!size.empty())
            description += "size=" + size + "\r\n";
        std::string signature = file.signature.value_or(
            path ? testPublisherSignature(file.name, file.dateTime, file.bytes)
                 : std::string(128, '0'));
        if (!signature.empty())
            description += "signature=" + signature + "\r\n";
    }
    service.setPage(UpdatePaths::folder + config.subSys + ".htm", description);
    return description;
}
