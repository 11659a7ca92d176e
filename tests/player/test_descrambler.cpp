// The descrambler of programme links, against the portal server's scrambler of the test service.
#include "descrambler.h"
#include "service_pages.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Base64Index, GivesPositionsInTheAlphabet)
{
    struct Case
    {
        char c;
        int index;
    } cases[] = {{'A', 0},  {'Z', 25}, {'a', 26}, {'z', 51}, {'0', 52},  {'9', 61},   {'+', 62},
                 {'/', 63}, {'=', 64}, {'*', -1}, {'-', -1}, {'\0', -1}, {'\xC4', -1}};
    for (const auto& c : cases)
        EXPECT_EQ(Base64Index(c.c), c.index) << int(c.c);
}

TEST(DecodeBase64, DecodesWholeGroupsAndToleratesBadInput)
{
    struct Case
    {
        std::string text;
        std::string decoded;
    } cases[] = {
        {"", ""},
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"QUJDRA", "ABC"},  // trailing part group ignored
        {"QUJ", ""},        // no whole group
        {"QQ==QUJD", "A"},  // "=" in the third place ends decoding
        {"QUI=QUJD", "AB"}, // and in the fourth
        {"Q===", "D"},      // "=" in the second place counts as 64
        {"Q*==", "O"},      // a foreign byte counts as 255
        {"bW1zOi8vaG9zdC9h", "mms://host/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeBase64(c.text), c.decoded) << c.text;
}

TEST(DescrambleText, UndoesThePortalsScrambling)
{
    const std::string addresses[] = {"mms://media.example/film/1.wmv",
                                     "http://127.0.0.1:8480/zelmora/media/clip.wmv",
                                     "rtsp://x/y.rm", std::string("\xC9\xBD.wmv"), "ab"};
    for (std::uint16_t key : {0, 1, 255, 256, 23456, 65535}) {
        for (const auto& a : addresses) {
            const std::string base64 = QByteArray::fromStdString(a).toBase64().toStdString();
            EXPECT_EQ(DescrambleText(scrambleText(base64, key), key), a) << key << " " << a;
        }
    }
}

TEST(DescrambleText, EmptyTextGivesEmptyAddress)
{
    EXPECT_EQ(DescrambleText("", 23456), "");
}

TEST(DescrambleText, FirstByteUsesTheKeysHighByteAndLaterOnesThePreviousScrambledByte)
{
    // With key 0x1200 the first byte is XOR-ed with 0x12; "QQ==" is "A".
    const std::uint16_t key = 0x1200;
    std::string s = scrambleText("QQ==", key);
    EXPECT_EQ(static_cast<unsigned char>(s[0]), 'Q' ^ 0x12);
    // A sum above 0xFFFF keeps only bits 8 to 15: 0xFFF0 + byte wraps to 0x00 or stays 0xFF.
    EXPECT_EQ(DescrambleText(scrambleText("QUJD", 0xFFF0), 0xFFF0), "ABC");
    // The wrong key gives something else, and never fails.
    EXPECT_NE(DescrambleText(s, key + 0x100), "A");
}

TEST(DescrambleText, ChangingOneByteChangesAtMostThatAndTheNextPosition)
{
    const std::uint16_t key = 23456;
    const std::string base64 = "bW1zOi8vaG9zdC9hLndtdg==";
    const std::string scrambled = scrambleText(base64, key);
    for (std::size_t at = 0; at < scrambled.size(); ++at) {
        std::string changed = scrambled;
        changed[at] = static_cast<char>(changed[at] ^ 0x40);
        // Undo only the XOR layer with the same steps as the descrambler.
        std::string plain(changed.size(), '\0');
        unsigned r = key;
        for (std::size_t i = 0; i < changed.size(); ++i) {
            plain[i] =
                static_cast<char>(static_cast<unsigned char>(changed[i]) ^ ((r >> 8) & 0xFF));
            r = key + static_cast<unsigned char>(changed[i]);
        }
        for (std::size_t i = 0; i < base64.size(); ++i) {
            if (i != at && i != at + 1) {
                EXPECT_EQ(plain[i], base64[i]) << "changed " << at << ", differs at " << i;
            }
        }
        EXPECT_NE(plain[at], base64[at]);
    }
}

TEST(DescrambleText, ProcessesEveryByteOfLongTexts)
{
    const std::uint16_t key = 23456;
    // 255 bytes: 63 groups and a trailing group of three that is ignored.
    const std::string address(189, 'x');
    std::string base64 = QByteArray::fromStdString(address).toBase64().toStdString() + "eHh";
    ASSERT_EQ(base64.size(), 255u);
    EXPECT_EQ(DescrambleText(scrambleText(base64, key), key), address);
    // Past 255 bytes nothing is cut off.
    const std::string longer(300, 'y');
    const std::string b = QByteArray::fromStdString(longer).toBase64().toStdString();
    EXPECT_EQ(DescrambleText(scrambleText(b, key), key), longer);
}

} // namespace
