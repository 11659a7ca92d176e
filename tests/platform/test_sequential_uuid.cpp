#include "sequential_uuid.h"

#include <QTemporaryDir>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <link.h>
#include <sched.h>
#include <set>
#include <unistd.h>

namespace {

using Node = std::array<std::uint8_t, 6>;

Node nodeOf(const SequentialUuid& u)
{
    Node n{};
    std::copy(u.bytes.begin() + 10, u.bytes.end(), n.begin());
    return n;
}

// The hardware addresses of this machine's network interfaces, loopback's zeros left out.
std::set<Node> cardAddresses()
{
    std::set<Node> cards;
    for (const auto& e : std::filesystem::directory_iterator("/sys/class/net")) {
        std::ifstream in(e.path() / "address");
        std::string text;
        std::getline(in, text);
        Node n{};
        unsigned v[6];
        if (std::sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4],
                        &v[5]) != 6)
            continue;
        for (int i = 0; i < 6; ++i)
            n[i] = static_cast<std::uint8_t>(v[i]);
        if (n != Node{})
            cards.insert(n);
    }
    return cards;
}

TEST(SequentialUuid, NodeIsTheNetworkCardsAddress)
{
    auto first = uuidCreateSequential();
    auto second = uuidCreateSequential();
    ASSERT_NE(first.status, UuidStatus::NoLibrary);
    ASSERT_NE(first.status, UuidStatus::NoSymbol);
    EXPECT_EQ(first.bytes[6] >> 4, 1) << "not a time-based UUID";
    EXPECT_EQ(first.bytes[8] & 0xC0, 0x80);
    EXPECT_NE(first.bytes, second.bytes);

    auto cards = cardAddresses();
    if (first.status != UuidStatus::Ok) {
        // No card that libuuid can read (a network namespace with only loopback, say): each load
        // of the library makes up a node of its own, so there is no address to compare with.
        EXPECT_EQ(first.status, UuidStatus::LocalOnly);
        EXPECT_EQ(second.status, UuidStatus::LocalOnly);
        EXPECT_FALSE(cards.count(nodeOf(first)));
        GTEST_SKIP() << "this machine has no network card that libuuid can read";
    }
    EXPECT_EQ(nodeOf(first), nodeOf(second));
    EXPECT_EQ(first.status, second.status);
    EXPECT_TRUE(cards.count(nodeOf(first))) << "the node is no card's address";
    EXPECT_EQ(first.bytes[10] & 0x01, 0);
}

TEST(SequentialUuid, MissingLibraryOrSymbolIsReported)
{
    auto noLibrary = uuidCreateSequential("libzelmora-no-such-library.so.1");
    EXPECT_EQ(noLibrary.status, UuidStatus::NoLibrary);
    EXPECT_EQ(noLibrary.bytes, (std::array<std::uint8_t, 16>{}));
    // A library that is there but has no uuid_generate_time.
    auto noSymbol = uuidCreateSequential("libm.so.6");
    EXPECT_EQ(noSymbol.status, UuidStatus::NoSymbol);
    EXPECT_EQ(noSymbol.bytes, (std::array<std::uint8_t, 16>{}));
}

TEST(SequentialUuid, WithoutANetworkCardItIsUniqueOnThisComputerOnly)
{
    // libuuid reads the card's address once per loaded copy, so a private copy of the library
    // is loaded inside a network namespace that has only a loopback device.
    void* handle = dlopen("libuuid.so.1", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
    std::string installed = map->l_name;
    dlclose(handle);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string copy = dir.path().toStdString() + "/libuuid-private.so.1";
    std::filesystem::copy_file(installed, copy);

    int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(home, 0);
    if (::unshare(CLONE_NEWNET) != 0) {
        ::close(home);
        GTEST_SKIP() << "no network namespace for this thread: " << std::strerror(errno);
    }
    auto result = uuidCreateSequential(copy.c_str());
    bool back = ::setns(home, CLONE_NEWNET) == 0;
    ::close(home);
    ASSERT_TRUE(back);

    EXPECT_EQ(result.status, UuidStatus::LocalOnly);
    EXPECT_EQ(result.bytes[10] & 0x01, 0x01);
    EXPECT_FALSE(cardAddresses().count(nodeOf(result)));
}

} // namespace
