/*
 * Tests Regional, which takes the short date format, date text, date parsing and thousands
 * grouping from the process locale. ScopedLocale switches the locale for one scope. Locales builds
 * locale data first and skips the test when the tools are missing. parseDateTime accepts only the
 * current short date format with an optional time. It throws ConvertError quoting the text,
 * escaped for display. Dates are written and read in code page 936 whatever the locale's own
 * encoding.
 */
#include "regional_settings.h"

#include "codepage.h"
#include "test_locales.h"

#include <QTemporaryDir>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// Builds a local QDateTime. The time defaults to midnight, which is what a date without a time
// parses to.
QDateTime at(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s));
}

// In the C locale, today's text parses back to today at 00:00.
TEST(Regional, CLocaleWritesAndReadsTodaysDate)
{
    ScopedLocale c("C");
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(Regional::shortDateFormat(), "%m/%d/%y");
    EXPECT_EQ(Regional::todayText(),
              QDate::currentDate().toString(QStringLiteral("MM/dd/yy")).toStdString());
    EXPECT_EQ(Regional::parseDateTime(Regional::todayText()),
              QDateTime(QDate::currentDate(), QTime(0, 0)));
}

// Fields may lack leading zeros and the year may have two or four digits ("24" gives 2024, "99"
// gives 1999). Spaces around the text are allowed. A time of hours and minutes, with optional
// seconds, may follow after one or more spaces.
TEST(Regional, ParsesLenientlyInTheShortDateFormat)
{
    ScopedLocale c("C");
    struct Case
    {
        std::string text;
        QDateTime expected;
    } cases[] = {
        {"12/25/24", at(2024, 12, 25)},        {"1/5/2024", at(2024, 1, 5)},
        {"  01/05/24  ", at(2024, 1, 5)},      {"12/31/99 23:59:59", at(1999, 12, 31, 23, 59, 59)},
        {"1/5/24 7:08", at(2024, 1, 5, 7, 8)}, {"1/5/24   13:45:7", at(2024, 1, 5, 13, 45, 7)},
        {"2/29/2024 0:00", at(2024, 2, 29)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Regional::parseDateTime(c.text), c.expected) << c.text;
}

// Rejected: other layouts, a month of 13, 30 February, 29 February 2023, zero fields, three- or
// five-digit years, trailing or leading junk, an hour with no minutes, 24:00, minute or second 60,
// no space before the time, and AM/PM. Each message must contain the text in single quotes.
TEST(Regional, RaisesOnAnythingElse)
{
    ScopedLocale c("C");
    const char* bad[] = {
        "",
        "   ",
        "2024-01-05",
        "13/01/24",
        "02/30/24",
        "2/29/2023",
        "0/5/24",
        "1/0/24",
        "1/5",
        "1/5/",
        "1/5/024",
        "1/5/20244",
        "123/5/24",
        "1/5/24x",
        "a1/5/24",
        "1/5/24 12",
        "1/5/24 24:00",
        "1/5/24 12:60",
        "1/5/24 12:00:",
        "1/5/24 12:00:60",
        "1/5/2412:00",
        "1/5/24T12:00",
        "1/5/24 12:00 PM",
        "1.5.24",
    };
    for (const char* text : bad) {
        try {
            auto result = Regional::parseDateTime(text);
            ADD_FAILURE() << "'" << text << "' gave " << result.toString().toStdString();
        } catch (const ConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("'") + text + "'"), std::string::npos)
                << e.what();
        }
    }
}

// Control bytes, including NUL, are shown as uppercase \xNN. The space (0x20) is kept as is. Code
// page 936 bytes are converted to UTF-8. The length-taking string constructor keeps the embedded
// NUL.
TEST(Regional, MessageShowsTheTextWhole)
{
    ScopedLocale c("C");
    struct Case
    {
        std::string text;
        std::string shown;
    } cases[] = {
        {std::string("9\0zz", 4), "'9\\x00zz'"},
        {"1/5/24\r\n[x]\t\x7F", "'1/5/24\\x0D\\x0A[x]\\x09\\x7F'"},
        {"\xC8\xD5", "'\xE6\x97\xA5'"}, // code page 936 shown in UTF-8
    };
    for (const auto& c : cases) {
        try {
            Regional::parseDateTime(c.text);
            ADD_FAILURE() << "no exception for " << c.shown;
        } catch (const ConvertError& e) {
            EXPECT_EQ(std::string(e.what()), c.shown + " is not a valid date and time");
        }
    }
    EXPECT_EQ(textForMessage(std::string("a\0b\x1F\x20", 5)), "a\\x00b\\x1F ");
}

// For each locale, a date in its own order parses, and today's text round-trips. A date in another
// locale's order raises, and 1234567 is grouped with that locale's separator.
TEST(Regional, FollowsOtherLocales)
{
    auto& locales = Locales::instance();
    if (!locales.available())
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    locales.build({{"de_DE", "UTF-8"},
                   {"en_GB", "UTF-8"},
                   {"zh_CN", "GBK"},
                   {"hi_IN", "UTF-8"},
                   {"fr_FR", "UTF-8"}});
    struct Case
    {
        std::string locale;
        std::string text;
        QDateTime expected;
        std::string wrongOrder; // a date in another locale's format
        std::string thousands;  // 1234567
    } cases[] = {
        {"de_DE.UTF-8", "5.1.24 13:45", at(2024, 1, 5, 13, 45), "01/05/2024", "1.234.567"},
        {"en_GB.UTF-8", "25/12/2024", at(2024, 12, 25), "12/25/2024", "1,234,567"},
        // "2024年1月5日" in code page 936
        {"zh_CN.GBK",
         "2024\xC4\xEA"
         "1\xD4\xC2"
         "5\xC8\xD5 8:05",
         at(2024, 1, 5, 8, 5), "2024-1-5", "1,234,567"},
        // "%-d/%-m/%y": flags only change how the field is written
        {"hi_IN.UTF-8", "5/1/24 8:05:09", at(2024, 1, 5, 8, 5, 9), "5.1.24", "1,234,567"},
        {"fr_FR.UTF-8", "05/01/2024", at(2024, 1, 5), "2024-01-05",
         "1\xE2\x80\xAF"
         "234\xE2\x80\xAF"
         "567"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLocale locale(c.locale);
        ASSERT_TRUE(locale.ok()) << "could not build " << c.locale;
        EXPECT_EQ(Regional::parseDateTime(c.text), c.expected);
        EXPECT_EQ(Regional::parseDateTime(Regional::todayText()),
                  QDateTime(QDate::currentDate(), QTime(0, 0)))
            << Regional::todayText();
        EXPECT_THROW(Regional::parseDateTime(c.wrongOrder), ConvertError);
        EXPECT_EQ(Regional::formatThousands(1234567), c.thousands);
    }
}

// shortDateFormat gives the format in the locale's own encoding, while formatDate writes code page
// 936 with plain digits and the common-era year. Every date must parse back at midnight and with
// an appended time.
TEST(Regional, ShortDatesReadBackAsTheyAreWritten)
{
    auto& locales = Locales::instance();
    if (!locales.available())
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    locales.build({{"de_DE", "UTF-8"},
                   {"zh_CN", "UTF-8"},
                   {"zh_CN", "GBK"},
                   {"th_TH", "UTF-8"},
                   {"my_MM", "UTF-8"}});
    struct Case
    {
        std::string locale;
        std::string format;
        std::string written; // 2002-03-04, in code page 936
    } cases[] = {
        {"C", "%m/%d/%y", "03/04/02"},
        {"de_DE.UTF-8", "%d.%m.%Y", "04.03.2002"},
        // "2002年03月04日": the locale writes UTF-8, our files hold code page 936
        {"zh_CN.UTF-8", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
         "2002\xC4\xEA"
         "03\xD4\xC2"
         "04\xC8\xD5"},
        {"zh_CN.GBK", "%Y\xC4\xEA%m\xD4\xC2%d\xC8\xD5",
         "2002\xC4\xEA"
         "03\xD4\xC2"
         "04\xC8\xD5"},
        // The Buddhist era year (2545) is written as the common year.
        {"th_TH.UTF-8", "%d/%m/%Y", "04/03/2002"},
        // Alternative digits become plain ones; Burmese month and day names, which code page 936
        // lacks, give way to the month number.
        {"my_MM.UTF-8", "%C%y %m %d", "2002 03 04"},
    };
    // A leap day, dates either side of 2000, and 2040. In C the year has two digits, so 99 must
    // give 1999 and 40 must give 2040.
    const QDate dates[] = {QDate(2002, 3, 4), QDate(2026, 12, 15), QDate(1999, 12, 31),
                           QDate(2040, 1, 1), QDate(2024, 2, 29)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        ScopedLocale locale(c.locale);
        if (!locale.ok()) {
            ADD_FAILURE() << "could not build " << c.locale;
            continue;
        }
        EXPECT_EQ(Regional::shortDateFormat(), c.format);
        EXPECT_EQ(Regional::formatDate(QDate(2002, 3, 4)), c.written);
        EXPECT_EQ(Regional::todayText(), Regional::formatDate(QDate::currentDate()));
        for (const QDate& d : dates) {
            SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
            const std::string text = Regional::formatDate(d);
            EXPECT_EQ(Regional::parseDateTime(text), QDateTime(d, QTime(0, 0))) << text;
            EXPECT_EQ(Regional::parseDateTime(text + " 13:45:07"), QDateTime(d, QTime(13, 45, 7)))
                << text;
        }
    }
}

// Zero formats as an empty string. A negative value keeps its sign in front of the groups.
// LLONG_MIN must come out whole even though its magnitude does not fit in long long. The C locale
// groups nothing.
TEST(Regional, GroupsThousandsWithTheLocalesSeparator)
{
    auto& locales = Locales::instance();
    if (!locales.available())
        GTEST_SKIP() << "localedef or the locale sources (Debian package locales) are missing";
    locales.build({{"en_US", "UTF-8"}});
    {
        ScopedLocale us("en_US.UTF-8");
        ASSERT_TRUE(us.ok());
        struct Case
        {
            long long value;
            std::string text;
        } cases[] = {
            {0, ""},           {7, "7"},
            {999, "999"},      {1000, "1,000"},
            {8192, "8,192"},   {1234567, "1,234,567"},
            {-1234, "-1,234"}, {LLONG_MIN, "-9,223,372,036,854,775,808"},
        };
        for (const auto& c : cases)
            EXPECT_EQ(Regional::formatThousands(c.value), c.text) << c.value;
    }
    ScopedLocale c("C");
    EXPECT_EQ(Regional::formatThousands(1234567), "1234567"); // C has no separator
    EXPECT_EQ(Regional::formatThousands(0), "");
}

} // namespace
