#include "regional_settings.h"

#include "ascii_text.h"
#include "codepage.h"

#include <algorithm>
#include <clocale>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string_view>
#include <vector>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

struct DateFields
{
    int day = -1;
    int month = -1;
    int year = -1;
    bool twoDigitYear = false;
    int century = -1;
};

class Scanner
{
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ == text_.size(); }

    std::size_t skipBlanks()
    {
        std::size_t start = pos_;
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            ++pos_;
        return pos_ - start;
    }

    bool literal(char c)
    {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Up to maxDigits decimal digits; the count read goes to count.
    std::optional<int> number(int maxDigits, int& count)
    {
        int value = 0;
        count = 0;
        while (count < maxDigits && pos_ < text_.size() && isDigit(text_[pos_])) {
            value = value * 10 + (text_[pos_] - '0');
            ++pos_;
            ++count;
        }
        if (count == 0)
            return std::nullopt;
        return value;
    }

    // The longest of the names that the text continues with (ASCII letters in any case); its
    // index, or nothing.
    std::optional<int> name(const std::vector<std::string>& names)
    {
        std::optional<int> best;
        std::size_t bestLength = 0;
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            std::string_view candidate = names[static_cast<std::size_t>(i)];
            if (candidate.empty() || candidate.size() <= bestLength ||
                candidate.size() > text_.size() - pos_)
                continue;
            bool same = true;
            for (std::size_t k = 0; k < candidate.size() && same; ++k)
                same = asciiLower(candidate[k]) == asciiLower(text_[pos_ + k]);
            if (same) {
                best = i;
                bestLength = candidate.size();
            }
        }
        pos_ += bestLength;
        return best;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

const nl_item monthItems[] = {MON_1,   MON_2,   MON_3,   MON_4,    MON_5,    MON_6,
                              MON_7,   MON_8,   MON_9,   MON_10,   MON_11,   MON_12,
                              ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                              ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
const nl_item dayItems[] = {DAY_1,   DAY_2,   DAY_3,   DAY_4,   DAY_5,   DAY_6,   DAY_7,
                            ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};

// The character set of what nl_langinfo and strftime give for LC_TIME: that of the LC_TIME
// locale, which need not be LC_CTYPE's.
std::string timeCharset()
{
    const char* name = std::setlocale(LC_TIME, nullptr);
    locale_t time = name ? newlocale(LC_CTYPE_MASK, name, locale_t(0)) : locale_t(0);
    if (!time)
        return nl_langinfo(CODESET);
    std::string charset = nl_langinfo_l(CODESET, time);
    freelocale(time);
    return charset;
}

// Month names (full, then abbreviated) and day names in code page 936.
struct Names
{
    std::vector<std::string> months;
    std::vector<std::string> days;
};

std::vector<std::string> namesInCp936(const nl_item* items, int n, const std::string& charset)
{
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i)
        names.push_back(toCp936(nl_langinfo(items[i]), charset.c_str()));
    return names;
}

Names localeNames(const std::string& charset)
{
    return {namesInCp936(monthItems, 24, charset), namesInCp936(dayItems, 14, charset)};
}

// Whether every name comes through code page 936 without a character lost to "?".
bool namesFitCp936(const std::string& charset)
{
    auto fits = [&](const nl_item* items, int n) {
        for (int i = 0; i < n; ++i) {
            std::string_view name = nl_langinfo(items[i]);
            auto converted = toCp936(name, charset.c_str());
            if (std::count(converted.begin(), converted.end(), '?') !=
                std::count(name.begin(), name.end(), '?'))
                return false;
        }
        return true;
    };
    return fits(monthItems, 24) && fits(dayItems, 14);
}

// One piece of a strftime pattern: a conversion ("%" with flags, width and letter) or a run of
// other characters.
struct Piece
{
    std::string text;
    char conversion = 0; // 0 for other characters
};

// The locale's pattern with every field written in plain digits: the E and O modifiers (an era's
// year, the locale's alternative digits) are dropped, so what is written can be read back; an era
// year (%Ey) becomes the four-digit year. With numericNames, month names become month numbers and
// day names are left out together with the characters that set them apart.
std::string plainPattern(std::string_view format, bool numericNames)
{
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            if (pieces.empty() || pieces.back().conversion != 0)
                pieces.push_back({});
            pieces.back().text += format[i++];
            continue;
        }
        Piece piece{"%", 0};
        ++i;
        while (i < format.size() &&
               (std::string_view("-_0^#").find(format[i]) != std::string_view::npos ||
                isDigit(format[i])))
            piece.text += format[i++];
        bool era = false;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O'))
            era = format[i++] == 'E';
        if (i >= format.size())
            break;
        piece.conversion = era && format[i] == 'y' ? 'Y' : format[i];
        ++i;
        if (numericNames &&
            std::string_view("bBh").find(piece.conversion) != std::string_view::npos)
            piece = {"%", 'm'};
        piece.text += piece.conversion;
        pieces.push_back(std::move(piece));
    }
    if (numericNames) {
        for (std::size_t i = 0; i < pieces.size();) {
            if (pieces[i].conversion != 'a' && pieces[i].conversion != 'A') {
                ++i;
                continue;
            }
            // The separator after the day name goes with it, or before it when it comes last.
            std::size_t first = i, last = i + 1;
            if (last < pieces.size() && pieces[last].conversion == 0 && last + 1 < pieces.size())
                ++last;
            else if (first > 0 && pieces[first - 1].conversion == 0 && last == pieces.size())
                --first;
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(first),
                         pieces.begin() + static_cast<std::ptrdiff_t>(last));
            i = first;
        }
    }
    std::string out;
    for (const auto& piece : pieces)
        out += piece.text;
    return out;
}

bool usesNames(std::string_view pattern)
{
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == '%') {
            if (std::string_view("aAbBh").find(pattern[i + 1]) != std::string_view::npos)
                return true;
            ++i;
        }
    }
    return false;
}

// Reads the text as the strftime pattern writes it. Numbers may lose their leading zero, a year
// may have two or four digits, a blank in the pattern matches any run of blanks.
bool scanDate(std::string_view pattern, Scanner& s, DateFields& f, const Names& names)
{
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (isBlank(c)) {
            s.skipBlanks();
            continue;
        }
        if (c != '%') {
            if (!s.literal(c))
                return false;
            continue;
        }
        // Flags, width and the E/O modifiers change only how a field is written.
        ++i;
        while (i < pattern.size() &&
               std::string_view("-_0^#").find(pattern[i]) != std::string_view::npos)
            ++i;
        while (i < pattern.size() && isDigit(pattern[i]))
            ++i;
        if (i < pattern.size() && (pattern[i] == 'E' || pattern[i] == 'O'))
            ++i;
        if (i >= pattern.size())
            return false;
        int count = 0;
        switch (pattern[i]) {
        case 'd':
        case 'e': {
            s.skipBlanks();
            auto v = s.number(2, count);
            if (!v)
                return false;
            f.day = *v;
            break;
        }
        case 'm': {
            s.skipBlanks();
            auto v = s.number(2, count);
            if (!v)
                return false;
            f.month = *v;
            break;
        }
        case 'y':
        case 'Y': {
            auto v = s.number(4, count);
            if (!v || (count != 2 && count != 4))
                return false;
            f.year = *v;
            f.twoDigitYear = count == 2;
            break;
        }
        case 'C': {
            s.skipBlanks();
            auto v = s.number(2, count);
            if (!v)
                return false;
            f.century = *v;
            break;
        }
        case 'b':
        case 'B':
        case 'h': {
            auto v = s.name(names.months);
            if (!v)
                return false;
            f.month = *v % 12 + 1;
            break;
        }
        case 'a':
        case 'A':
            if (!s.name(names.days))
                return false;
            break;
        case 'D':
            if (!scanDate("%m/%d/%y", s, f, names))
                return false;
            break;
        case 'F':
            if (!scanDate("%Y-%m-%d", s, f, names))
                return false;
            break;
        case 'n':
        case 't':
            s.skipBlanks();
            break;
        case '%':
            if (!s.literal('%'))
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

int currentYear()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Two-digit years fall in the hundred years that begin 50 years before this one, so "99" read
// today is 1999 and "30" is 2030.
int fullYear(int twoDigits)
{
    int pivot = currentYear() - 50;
    int year = pivot / 100 * 100 + twoDigits;
    if (year < pivot)
        year += 100;
    return year;
}

} // namespace

namespace Regional {

std::string shortDateFormat()
{
    std::string format = nl_langinfo(D_FMT);
    if (format.empty())
        return "%m/%d/%y";
    std::string plain = plainPattern(format, false);
    if (usesNames(plain) && !namesFitCp936(timeCharset()))
        return plainPattern(format, true);
    return plain;
}

std::string formatDate(const QDate& date)
{
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    tm.tm_wday = date.dayOfWeek() % 7;
    tm.tm_yday = date.dayOfYear() - 1;
    tm.tm_isdst = -1;
    char buffer[256];
    auto n = std::strftime(buffer, sizeof buffer, shortDateFormat().c_str(), &tm);
    return toCp936(std::string_view(buffer, n), timeCharset().c_str());
}

std::string todayText()
{
    return formatDate(QDate::currentDate());
}

QDateTime parseDateTime(const std::string& text)
{
    auto fail = [&]() -> QDateTime {
        throw ConvertError("'" + textForMessage(text) + "' is not a valid date and time");
    };
    const std::string charset = timeCharset();
    Scanner s(trimBlanks(text));
    DateFields f;
    if (!scanDate(toCp936(shortDateFormat(), charset.c_str()), s, f, localeNames(charset)) ||
        f.day < 0 || f.month < 0 || f.year < 0)
        return fail();
    if (f.century >= 0 && f.twoDigitYear) {
        f.year += f.century * 100;
        f.twoDigitYear = false;
    }
    int year = f.twoDigitYear ? fullYear(f.year) : f.year;
    QDate date(year, f.month, f.day);
    if (!QDate::isValid(year, f.month, f.day))
        return fail();

    int hour = 0, minute = 0, second = 0;
    if (!s.atEnd()) {
        int count = 0;
        if (s.skipBlanks() == 0)
            return fail();
        auto h = s.number(2, count);
        if (!h || !s.literal(':'))
            return fail();
        auto m = s.number(2, count);
        if (!m)
            return fail();
        hour = *h;
        minute = *m;
        if (s.literal(':')) {
            auto sec = s.number(2, count);
            if (!sec)
                return fail();
            second = *sec;
        }
        if (!s.atEnd() || !QTime::isValid(hour, minute, second))
            return fail();
    }
    return QDateTime(date, QTime(hour, minute, second));
}

std::string formatThousands(long long value)
{
    if (value == 0)
        return {};
    std::string separator = nl_langinfo(THOUSEP);
    // Through unsigned so the most negative value has a magnitude too.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    std::string digits = std::to_string(magnitude);
    std::string out = value < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

} // namespace Regional
