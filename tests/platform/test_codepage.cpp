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
