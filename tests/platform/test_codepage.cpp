#include "codepage.h"

#include <gtest/gtest.h>

namespace {

TEST(Codepage, ConvertsBothWays)
{
    struct Case
    {
        std::string bytes;
        QString text;
    } cases[] = {
        {"", QString()},
        {"plain ASCII 0-9 ~", QStringLiteral("plain ASCII 0-9 ~")},
        {"\xD6\xD0\xCE\xC4", QStringLiteral(u"中文")},
        {"\xC9\xFD\xBC\xB6.exe", QStringLiteral(u"升级.exe")},
        // A trail byte in the ASCII range must not be read as a letter of its own.
        {"\x81\x40"
         "A",
         QStringLiteral(u"丂A")},
        // Code page 936, not bare GBK: 0x80 is the euro sign.
        {"\x80", QStringLiteral(u"€")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fromCp936(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(toCp936(c.text), c.bytes) << c.text.toStdString();
    }
}

TEST(Codepage, InvalidBytesBecomeReplacementCharacters)
{
    struct Case
    {
        std::string bytes;
        QString text;
    } cases[] = {
        {"a\xFF"
         "b",
         QStringLiteral(u"a\uFFFDb")},
        // A lead byte before a byte that cannot follow it: the second byte stands on its own.
        {"\x81\x7F"
         "c",
         QStringLiteral(u"\uFFFD") + QChar(0x7F) + QStringLiteral("c")},
        {"\x81\x20\xD6\xD0", QStringLiteral(u"\uFFFD 中")},
        // A lead byte cut off at the end.
        {"ok\xD6", QStringLiteral(u"ok\uFFFD")},
        {"\xD6\xD6\xD6", QStringLiteral(u"种\uFFFD")},
        // A pair of lead and trail byte that is no character: the trail byte is looked at anew.
        {"\xA2\xA0", QStringLiteral(u"\uFFFD\uFFFD")},
        {"\xA2\xA0"
         "A",
         QStringLiteral(u"\uFFFD\u71D7")},
        {"\xFF\xFF\xD6\xD0\x80", QStringLiteral(u"\uFFFD\uFFFD中€")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fromCp936(c.bytes), c.text) << c.bytes;
}

TEST(Codepage, CharactersGbkLacksBecomeQuestionMarks)
{
    struct Case
    {
        QString text;
        std::string bytes;
    } cases[] = {
        {QStringLiteral(u"a😀b"), "a?b"}, // one mark for a surrogate pair
        {QStringLiteral(u"ก中"), "?\xD6\xD0"},
        {QString(QChar(0xD800)) + QStringLiteral("x"), "?x"}, // an unpaired surrogate
        {QStringLiteral(u"\uFFFD"), "?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toCp936(c.text), c.bytes) << c.text.toStdString();
}

TEST(Codepage, BytesOfAnotherCharacterSetBecomeCodePage936)
{
    struct Case
    {
        std::string bytes;
        std::string cp936;
    } cases[] = {
        {"中文 ok", "\xD6\xD0\xCE\xC4 ok"},
        {"\xC3\xA9", "\xA8\xA6"},
        // One "?" for each byte that starts nothing valid: a stray byte, an overlong form, a
        // surrogate, a character cut off.
        {"a\xFF"
         "b",
         "a?b"},
        {"\xC0\xAF", "??"},
        {"\xED\xA0\x80x", "???x"},
        {"\xE4\xB8", "??"},
        {"\xE4\xB8\xAD\xE6", "\xD6\xD0?"},
        {"\x80\x80", "??"},
        // One for a whole character that GBK lacks.
        {"\xF0\x9F\x98\x80", "?"},
        {"\xF4\x90\x80\x80", "?"},
        {"\xE0\xB8\x81\xE4\xB8\xAD", "?\xD6\xD0"},
        // ASCII runs of every length beside other characters.
        {std::string(40, 'a') + "中" + std::string(3, 'b') + "中" + std::string(17, 'c'),
         std::string(40, 'a') + "\xD6\xD0" + std::string(3, 'b') + "\xD6\xD0" +
             std::string(17, 'c')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toCp936(c.bytes, "UTF-8"), c.cp936) << c.bytes;
    EXPECT_EQ(toCp936(std::string("\xE9t\xE9"), "ISO-8859-1"), "\xA8\xA6t\xA8\xA6");
    EXPECT_THROW(toCp936(std::string("x"), "NO-SUCH-CHARSET"), std::runtime_error);
}

TEST(Codepage, LongTextsConvertWhole)
{
    // Longer than the converter's buffer, with a broken byte in the middle.
    std::string bytes;
    QString text;
    for (int i = 0; i < 5000; ++i) {
        bytes += "\xD6\xD0";
        text += QStringLiteral(u"中");
    }
    EXPECT_EQ(toCp936(text), bytes);
    bytes[5001] = '\xFF';
    auto back = fromCp936(bytes);
    EXPECT_EQ(back.size(), 5000 + 1);
    EXPECT_EQ(back.count(QChar(0xFFFD)), 2);
}

} // namespace

namespace {

// The address a browser engine reports, back as the code page 936 text its bytes stand for.
TEST(Codepage, AnAddressGetsItsEscapedBytesAbove127BackAsCodePage936Text)
{
    struct Case
    {
        std::string address;
        QString text;
    } cases[] = {
        {"http://h/p?a=1&b=x", QStringLiteral(u"http://h/p?a=1&b=x")},
        // "张三", escaped byte by byte as the engine writes a code page 936 page's raw text
        {"http://h/login?qxUserName=%D5%C5%C8%FD&isVip=1",
         QStringLiteral(u"http://h/login?qxUserName=张三&isVip=1")},
        {"p?n=%d5%c5", QStringLiteral(u"p?n=张")},
        // an ASCII trail byte, which the engine leaves plain
        {"p?n=%81@x", QStringLiteral(u"p?n=丂x")},
        // escapes of ASCII bytes stay as written
        {"p?a=%41&b=%26%3D%25%20%23", QStringLiteral(u"p?a=%41&b=%26%3D%25%20%23")},
        {"p?a=%D5%41", QStringLiteral(u"p?a=%D5%41")},
        // bytes that start no character stay escaped, so the address keeps them
        {"p?a=%FF%FF&b=%D5", QStringLiteral(u"p?a=%FF%FF&b=%D5")},
        {"p?a=%D5%25", QStringLiteral(u"p?a=%D5%25")},
        {"p?a=%80", QStringLiteral(u"p?a=%80")},
        {"p#%D6%D0x%B0%", QStringLiteral(u"p#中x%B0%")},
        {"p%", QStringLiteral(u"p%")},
        {"p%D", QStringLiteral(u"p%D")},
        {"p%D5%C", QStringLiteral(u"p%D5%C")},
    };
    for (const auto& c : cases) {
        const QString text = addressFromEscapedCp936(c.address);
        EXPECT_EQ(text, c.text) << c.address;
    }
}

} // namespace
