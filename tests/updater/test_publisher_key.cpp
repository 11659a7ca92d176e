/*
 * Checks that a publisher's signature over an update file binds the entry path, the date text, the
 * declared size and every byte of the file. Tests sign with the test key pair and write the file
 * into a temporary folder. They then ask PublisherKey::verifies, or signedByPublisher on an entry
 * that readUpdateEntries parsed from a written description, whether the file passes. signedByHand,
 * field and messageOf rebuild the signed message (label, length-prefixed path and date, 8-byte
 * size, raw bytes), so tests can sign variants that the publisher's own signing functions would
 * not produce.
 */
#include "publisher_key.h"
#include "signed_message.h"

#include "entry_names.h"
#include "file_bytes.h"
#include "release_signing.h"
#include "update_entry.h"
#include "update_pages.h"

#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

TEST(PublisherKey, VerifiesOnlyTheSignedFileUnderItsNameAndDate)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    const std::string bytes = "the published program";
    const std::string date = "03/10/26 10:20:32";
    // Each case below changes one of the file, entry name, date, size or signature from this one
    // good combination, so a case that passes shows which input the signature does not bind.
    const std::string good = testPublisherSignature("bin/a.exe", date, bytes);
    const PublisherKey key(testPublisherKey());
    ASSERT_TRUE(key.usable());

    struct Case
    {
        const char* name;
        std::string fileBytes;
        std::string entry;
        std::string dateTime;
        std::uint64_t size;
        std::string signature;
        bool verifies;
    };
    // "the published program" is 21 bytes, so size is 21, and size - 1 and size + 1 below are 20
    // and 22.
    const std::uint64_t size = bytes.size();
    std::string flipped = bytes;
    // XOR with 1 flips only the lowest bit of the fourth byte, a one-bit change with the length
    // unchanged.
    flipped[3] ^= 1;
    std::string badSignature = good;
    // Swapping between '0' and '1' keeps the signature 128 valid hex digits, so it still parses
    // and only its value is wrong.
    badSignature[10] = badSignature[10] == '0' ? '1' : '0';
    const Case cases[] = {
        {"the signed file", bytes, "bin/a.exe", date, size, good, true},
        {"incomplete", bytes.substr(0, 10), "bin/a.exe", date, size, good, false},
        {"longer", bytes + "x", "bin/a.exe", date, size, good, false},
        {"one bit changed", flipped, "bin/a.exe", date, size, good, false},
        {"under another name", bytes, "bin/b.exe", date, size, good, false},
        {"with another date", bytes, "bin/a.exe", "03/10/26 10:20:34", size, good, false},
        {"described as longer", bytes, "bin/a.exe", date, size + 1, good, false},
        {"described as shorter", bytes, "bin/a.exe", date, size - 1, good, false},
        {"longer, and described so", bytes + "x", "bin/a.exe", date, size + 1, good, false},
        {"shorter, and described so", bytes.substr(0, 10), "bin/a.exe", date, 10, good, false},
        {"signature changed", bytes, "bin/a.exe", date, size, badSignature, false},
        {"signature cut", bytes, "bin/a.exe", date, size, good.substr(0, 126), false},
        {"signature with a blank", bytes, "bin/a.exe", date, size, " " + good.substr(1), false},
        {"no signature", bytes, "bin/a.exe", date, size, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is written for every case, so each verification reads the bytes of its own
        // case.
        writeBytes(path, c.fileBytes);
        EXPECT_EQ(key.verifies(c.entry, c.dateTime, c.size, c.signature, path), c.verifies);
    }
    // A file that does not exist is refused rather than reported as an exception.
    EXPECT_FALSE(key.verifies("bin/a.exe", date, size, good, path + ".missing"));
    // The temporary folder itself is given as the file; a directory is never taken as a signed
    // file.
    EXPECT_FALSE(key.verifies("bin/a.exe", date, size, good, dir.path().toStdString()));
}

// The Ed25519ph signature (128 hex digits) of message with the test publisher's key, made here by
// hand to see what exactly the updater takes as signed.
std::string signedByHand(const std::string& message)
{
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size());
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    // The nullptr skips the optional output of the signature's length, which is always
    // crypto_sign_BYTES here.
    crypto_sign_final_create(&state, signature.data(), nullptr,
                             testPublisherKeyPair().secretKey.data());
    // Two hex digits per signature byte, plus the terminating NUL that sodium_bin2hex writes.
    char hex[2 * crypto_sign_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, signature.data(), signature.size());
    return hex;
}

// A field of the signed message: its length as 8 bytes, least significant first, then its bytes.
std::string field(const std::string& bytes)
{
    std::string length(8, '\0');
    // n shifts right by 8 each step, so length[i] holds byte i of the length; a 9-byte path gives
    // 09 followed by seven zero bytes.
    for (std::size_t i = 0, n = bytes.size(); i < 8; ++i, n >>= 8)
        length[i] = static_cast<char>(n & 0xFF);
    return length + bytes;
}

// The message of a file with bytes as the entry path with date, that file's length given as size.
std::string messageOf(const std::string& path, const std::string& date, std::uint64_t size,
                      const std::string& bytes)
{
    // Unlike a field, the size here is the size argument and not bytes.size(), so a test can sign
    // a size that disagrees with the bytes.
    std::string length(8, '\0');
    for (std::size_t i = 0; i < 8; ++i, size >>= 8)
        length[i] = static_cast<char>(size & 0xFF);
    // The file bytes carry no length of their own; the 8-byte size before them takes that role.
    return std::string(SignedMessage::context) + field(path) + field(date) + length + bytes;
}

TEST(PublisherKey, TheSignatureBindsTheSizeItWasMadeFor)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    const std::string bytes = "the published program";
    const std::string date = "03/10/26 10:20:32";
    const std::uint64_t size = bytes.size();
    const PublisherKey key(testPublisherKey());
    writeBytes(path, bytes);

    // What the publisher signs: a fixed label, then the path, the date and the bytes, each after
    // its length.
    const std::string made = signedByHand(messageOf("bin/a.exe", date, size, bytes));
    // Ed25519 signatures are deterministic, so equal strings mean equal messages: the signing
    // helper, given the backslash name, signs the name with '/' as verifies receives it.
    EXPECT_EQ(made, testPublisherSignature("bin\\a.exe", date, bytes));
    EXPECT_TRUE(key.verifies("bin/a.exe", date, size, made, path));

    // A signature of these bytes made for another size is no signature of this file, whatever
    // size the description gives.
    for (const std::uint64_t signedSize : {size - 1, size + 1, std::uint64_t{0}}) {
        SCOPED_TRACE(signedSize);
        const std::string other = signedByHand(messageOf("bin/a.exe", date, signedSize, bytes));
        // The check is made against the file's true size and against the size the signature was
        // made for; neither verifies.
        EXPECT_FALSE(key.verifies("bin/a.exe", date, size, other, path));
        EXPECT_FALSE(key.verifies("bin/a.exe", date, signedSize, other, path));
    }
    // Nor is one that binds no size, nor one without the label.
    const std::string label(SignedMessage::context);
    // The label is 28 bytes and contains a NUL, so the string is built with an explicit length; a
    // plain literal would stop at the NUL.
    EXPECT_EQ(label, std::string("zelmora signed update file\0\x02", 28));
    // This message leaves out the 8-byte size between the date field and the bytes.
    EXPECT_FALSE(key.verifies("bin/a.exe", date, size,
                              signedByHand(label + field("bin/a.exe") + field(date) + bytes),
                              path));
    // substr(28) drops exactly the 28-byte label and keeps the rest of a correct message.
    EXPECT_FALSE(key.verifies("bin/a.exe", date, size,
                              signedByHand(messageOf("bin/a.exe", date, size, bytes).substr(28)),
                              path));
}

// Writes a description of one entry a.bin with these keys and the file a.bin, and tells whether
// the updater, reading the description, takes the file as the publisher's.
bool verifiesAsDescribed(const std::string& folder, const std::string& dateTime,
                         const std::string& size, const std::string& signature,
                         const std::string& bytes)
{
    writeBytes(folder + "/a.bin", bytes);
    // The size is passed as text, so a case can describe a size that is not a number or does not
    // match the file.
    writeBytes(folder + "/zelmora.htm", "[a.bin]\r\ndatetime=" + dateTime + "\r\nsize=" + size +
                                            "\r\nsignature=" + signature + "\r\n");
    const std::vector<UpdateEntry> entries = readUpdateEntries(folder + "/zelmora.htm");
    // Anything other than exactly one parsed entry counts as not verified, before any signature is
    // checked.
    return entries.size() == 1 &&
           signedByPublisher(PublisherKey(testPublisherKey()), entries[0], folder + "/a.bin");
}

TEST(PublisherKey, NoBytesMoveBetweenTheDateTheSizeAndTheFile)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // The publisher signed the 6-byte file NUL "3" NUL "abc" with the date "d". A description
    // whose date carries NUL "6" NUL must not pass the 3-byte file "abc" off as signed.
    const std::string signedBytes("\0"
                                  "3\0abc",
                                  6);
    const std::string signature = testPublisherSignature("a.bin", "d", signedBytes);
    // Here the date field is the single byte "d" with its length 1, and the size field holds 6.
    ASSERT_TRUE(verifiesAsDescribed(folder, "d", "6", signature, signedBytes));
    // The 4-byte date gives a date field with a different length prefix, so the bytes cannot line
    // up with the signed message; the reader also empties a date that holds a NUL.
    EXPECT_FALSE(verifiesAsDescribed(folder,
                                     std::string("d\0"
                                                 "6\0",
                                                 4),
                                     "3", signature, "abc"));

    // Every other split of the same bytes between the date and the file, and every split that
    // moves a message's length bytes into the date, is refused (the invariant that fuzzing the
    // signer and the verifier checks: no other date, size and file verify).
    const std::string date = "03/10/26 10:20:32";
    // 17 bytes with embedded NULs, built with an explicit length so the NULs are kept.
    const std::string bytes = std::string("17 file\0\x01", 9) + "\x08" + std::string(7, '\0');
    const std::string good = testPublisherSignature("a.bin", date, bytes);
    ASSERT_TRUE(verifiesAsDescribed(folder, date, std::to_string(bytes.size()), good, bytes));
    struct Split
    {
        std::string dateTime;
        std::string file;
    };
    std::vector<Split> splits;
    // k runs from 1 to 17: the first k file bytes move onto the end of the date, and k = 17 leaves
    // the file empty.
    for (std::size_t k = 1; k <= bytes.size(); ++k)
        splits.push_back({date + bytes.substr(0, k), bytes.substr(k)});
    // The date is also 17 characters long: its last k characters move in front of the file, and k
    // = 17 leaves the date empty.
    for (std::size_t k = 1; k <= date.size(); ++k)
        splits.push_back({date.substr(0, date.size() - k), date.substr(date.size() - k) + bytes});
    // The file's length bytes, as the message holds them, moved into the date or the file.
    const std::string sizeBytes = field(bytes).substr(0, 8);
    splits.push_back({date + sizeBytes, bytes});
    splits.push_back({date, sizeBytes + bytes});
    splits.push_back({date.substr(0, 2), date.substr(2) + bytes});
    splits.push_back({"", date + bytes});
    for (const Split& split : splits) {
        SCOPED_TRACE(testing::PrintToString(split.dateTime) + " / " +
                     testing::PrintToString(split.file));
        // Each split is tried with its own file's length and with the signed length 17, so neither
        // a true size nor a copied one lets it pass.
        for (const std::string& size :
             {std::to_string(split.file.size()), std::to_string(bytes.size())})
            EXPECT_FALSE(verifiesAsDescribed(folder, split.dateTime, size, good, split.file));
    }
}

TEST(PublisherKey, ADateWithAControlByteIsRefusedBeforeItIsUsed)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    // These cover NUL, the ends of the low control range, tab, and DEL.
    for (const char control : {'\0', '\x01', '\t', '\x1F', '\x7F'}) {
        SCOPED_TRACE(static_cast<int>(control));
        const std::string dateTime = std::string("03/10/26") + control + "10:20:32";
        // The message constructor itself rejects such a date, and the signing helper reports it as
        // PublisherError.
        EXPECT_THROW(SignedMessage("a.bin", dateTime, 3), std::invalid_argument);
        EXPECT_THROW(testPublisherSignature("a.bin", dateTime, "abc"), PublisherError);

        // A 128-digit hex signature and a valid size, so only the date is wrong in this
        // description.
        writeBytes(folder + "/zelmora.htm", "[a.bin]\r\ndatetime=" + dateTime +
                                                "\r\nsize=3\r\nsignature=" + std::string(128, 'a') +
                                                "\r\n");
        const std::vector<UpdateEntry> entries = readUpdateEntries(folder + "/zelmora.htm");
        ASSERT_EQ(entries.size(), 1u);
        // The reader keeps the entry but empties its date, size and signature together, so it can
        // never verify.
        EXPECT_EQ(entries[0].dateTime, "");
        EXPECT_EQ(entries[0].size, std::nullopt);
        EXPECT_EQ(entries[0].signature, "");
    }
}

TEST(PublisherKey, AnEntryWithoutAUsableSizeIsNeverTheSignedFile)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string bytes = "the published program";
    const std::string date = "03/10/26 10:20:32";
    // The file is 21 bytes, so only the description "size=21" matches what was signed.
    const std::string signature = testPublisherSignature("a.exe", date, bytes);
    writeBytes(folder + "/a.exe", bytes);
    const PublisherKey key(testPublisherKey());
    struct Case
    {
        std::optional<std::string> sizeLine;
        std::optional<std::uint64_t> size;
        bool verifies;
    };
    // Only plain decimal digits parse. A sign, hex, a fraction, trailing characters, or a value
    // above 18446744073709551615 (the 20 nines) give no size.
    const Case cases[] = {
        {"size=21", 21, true},
        {"size=22", 22, false},
        {"size=20", 20, false},
        {std::nullopt, std::nullopt, false},
        {"size=", std::nullopt, false},
        {"size=21x", std::nullopt, false},
        {"size=-21", std::nullopt, false},
        {"size=+21", std::nullopt, false},
        {"size=0x15", std::nullopt, false},
        {"size=21.0", std::nullopt, false},
        {"size=99999999999999999999", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sizeLine.value_or("no size"));
        writeBytes(folder + "/zelmora.htm", "[a.exe]\r\ndatetime=" + date + "\r\n" +
                                                (c.sizeLine ? *c.sizeLine + "\r\n" : "") +
                                                "signature=" + signature + "\r\n");
        const std::vector<UpdateEntry> entries = readUpdateEntries(folder + "/zelmora.htm");
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].size, c.size);
        // Sizes 20 and 22 parse but do not verify, because the signature binds 21.
        EXPECT_EQ(signedByPublisher(key, entries[0], folder + "/a.exe"), c.verifies);
    }
}

TEST(PublisherKey, ALargeFileIsVerifiedAsItIsRead)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/large.bin";
    // 64 MiB plus 12345 bytes is 67121209 bytes.
    constexpr std::uint64_t size = (std::uint64_t{64} << 20) + 12345;
    {
        // Not a multiple of the reading blocks, and not the same in every block.
        std::ofstream out(path, std::ios::binary);
        std::string block(std::size_t{1} << 20, '\0');
        std::uint32_t x = 7;
        // 1 MiB blocks: 64 full ones, then min writes only the last 12345 bytes.
        for (std::uint64_t done = 0; done < size; done += block.size()) {
            for (char& c : block)
                c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
            out.write(block.data(), static_cast<std::streamsize>(
                                        std::min<std::uint64_t>(block.size(), size - done)));
        }
    }
    ASSERT_EQ(std::filesystem::file_size(path), size);
    const std::string date = "03/10/26 10:20:32";
    // signEntryFile signs from the file on disk, given the size the description will state.
    const std::string signature =
        signEntryFile(testPublisherKeyPair(), "large.bin", date, size, path);
    const PublisherKey key(testPublisherKey());
    EXPECT_TRUE(key.verifies("large.bin", date, size, signature, path));

    // XOR with 1 flips the lowest bit of the byte at offset, so a second call restores the file.
    const auto changeByteAt = [&](std::uint64_t offset) {
        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
        file.seekg(static_cast<std::streamoff>(offset));
        const char c = static_cast<char>(file.get() ^ 1);
        file.seekp(static_cast<std::streamoff>(offset));
        file.put(c);
    };
    // These offsets are the first byte, the first byte of the second MiB, and the last byte.
    for (const std::uint64_t offset : {std::uint64_t{0}, std::uint64_t{1} << 20, size - 1}) {
        SCOPED_TRACE(offset);
        changeByteAt(offset);
        EXPECT_FALSE(key.verifies("large.bin", date, size, signature, path));
        changeByteAt(offset);
        EXPECT_TRUE(key.verifies("large.bin", date, size, signature, path));
    }
    // resize_file pads the file with one zero byte.
    std::filesystem::resize_file(path, size + 1);
    EXPECT_FALSE(key.verifies("large.bin", date, size, signature, path));
    // Describing the new size fails too, because the signature binds the original size.
    EXPECT_FALSE(key.verifies("large.bin", date, size + 1, signature, path));
    // From size + 1 this cuts the file to size - 1, one byte short of what was signed.
    std::filesystem::resize_file(path, size - 1);
    EXPECT_FALSE(key.verifies("large.bin", date, size, signature, path));
    EXPECT_FALSE(key.verifies("large.bin", date, size - 1, signature, path));
    // The publisher does not sign a file that is not as long as it says.
    EXPECT_THROW(signEntryFile(testPublisherKeyPair(), "large.bin", date, size, path),
                 PublisherError);
}

TEST(PublisherKey, AKeyThatIsNotOneVerifiesNothing)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    writeBytes(path, "bytes");
    // An empty date is signed like any other.
    const std::string signature = testPublisherSignature("a.exe", "", "bytes");
    std::string otherKey = testPublisherKey();
    // Changing the first digit keeps 64 hex digits but gives a key other than the signer's.
    otherKey[0] = otherKey[0] == 'a' ? 'b' : 'a';
    // Empty, 62 digits, 66 digits, 64 non-hex digits, and a well-formed other key: none verifies
    // the good signature.
    for (const std::string& hex : {std::string(), testPublisherKey().substr(2),
                                   testPublisherKey() + "00", std::string(64, 'g'), otherKey}) {
        SCOPED_TRACE(hex);
        EXPECT_FALSE(PublisherKey(hex).verifies("a.exe", "", 5, signature, path));
    }
    // The unchanged key passes the same check, so the refusals above come from the key alone.
    EXPECT_TRUE(PublisherKey(testPublisherKey()).verifies("a.exe", "", 5, signature, path));
}

TEST(PublisherKey, WithoutAConfiguredKeyASignedFileIsRefused)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/a.exe";
    writeBytes(path, "bytes");
    const std::string signature = testPublisherSignature("a.exe", "03/10/26 10:20:32", "bytes");
    // An empty key reports itself unusable, and a signature that is otherwise valid fails with it.
    EXPECT_FALSE(PublisherKey("").usable());
    EXPECT_FALSE(PublisherKey("").verifies("a.exe", "03/10/26 10:20:32", 5, signature, path));
}

TEST(PublisherKey, ANameWhoseCharacterEndsInTheBackslashByteIsSignedAsTheUpdaterReadsIt)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/data.bin";
    writeBytes(path, "bytes");
    const PublisherKey key(testPublisherKey());
    // 0x95 0x5C is one character of code page 936; only the "\" after it stands between folders.
    struct Case
    {
        std::string name;
        std::string path;
    };
    const Case cases[] = {
        {"\x95\x5C\\data.bin", "\x95\x5C/data.bin"},
        {"sub\\\x95\x5C.bin", "sub/\x95\x5C.bin"},
        {"\x95\x5C\x95\x5C", "\x95\x5C\x95\x5C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // entryPath turns only the separating backslashes into '/' and leaves the 0x5C byte inside
        // each character.
        ASSERT_EQ(entryPath(c.name), c.path);
        // The signature is made from the description's backslash name, yet it verifies against
        // entryPath's form, so signer and reader map the name the same way.
        const std::string signature = testPublisherSignature(c.name, "03/10/26 10:20:32", "bytes");
        EXPECT_TRUE(key.verifies(*entryPath(c.name), "03/10/26 10:20:32", 5, signature, path));
    }
}

TEST(PublisherKey, TheBuildToolsConfigureTheTestPublishersKey)
{
    // tools/build.sh gives the tests' and the demonstration's builds this key; it must be the one
    // the test service signs with.
    std::ifstream in(ZELMORA_SOURCE_DIR "/tools/test_publisher_key");
    std::string configured;
    // Only the first line is compared; getline drops its newline, and a missing file leaves
    // configured empty.
    std::getline(in, configured);
    EXPECT_EQ(configured, testPublisherKey());
}

} // namespace
