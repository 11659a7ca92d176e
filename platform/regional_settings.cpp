#include "regional_settings.h"

#include <ctime>
#include <langinfo.h>
#include <optional>
#include <string_view>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char foldAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

struct DateFields
{
    int day = -1;
    int month = -1;
    int year = -1;
    bool twoDigitYear = false;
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
    std::optional<int> name(const nl_item* items, int n)
    {
        std::optional<int> best;
        std::size_t bestLength = 0;
        for (int i = 0; i < n; ++i) {
            std::string_view candidate = nl_langinfo(items[i]);
            if (candidate.empty() || candidate.size() <= bestLength ||
                candidate.size() > text_.size() - pos_)
                continue;
            bool same = true;
            for (std::size_t k = 0; k < candidate.size() && same; ++k)
                same = foldAscii(candidate[k]) == foldAscii(text_[pos_ + k]);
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

// Reads the text as the strftime pattern writes it. Numbers may lose their leading zero, a year
// may have two or four digits, a blank in the pattern matches any run of blanks.
bool scanDate(std::string_view pattern, Scanner& s, DateFields& f)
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
        case 'b':
        case 'B':
        case 'h': {
            auto v = s.name(monthItems, 24);
            if (!v)
                return false;
            f.month = *v % 12 + 1;
            break;
        }
        case 'a':
        case 'A':
            if (!s.name(dayItems, 14))
                return false;
            break;
        case 'D':
            if (!scanDate("%m/%d/%y", s, f))
                return false;
            break;
        case 'F':
            if (!scanDate("%Y-%m-%d", s, f))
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

// Two-digit years fall in the century window around this year, like the Windows conversion's
// default window of 50 years.
int fullYear(int twoDigits)
{
    int pivot = currentYear() - 50;
    int year = pivot / 100 * 100 + twoDigits;
    if (year < pivot)
        year += 100;
    return year;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

} // namespace

namespace Regional {

std::string shortDateFormat()
{
    std::string format = nl_langinfo(D_FMT);
    return format.empty() ? std::string("%m/%d/%y") : format;
}

std::string todayText()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[256];
    auto n = std::strftime(buffer, sizeof buffer, shortDateFormat().c_str(), &local);
    return std::string(buffer, n);
}

QDateTime parseDateTime(const std::string& text)
{
    auto fail = [&]() -> QDateTime {
        throw ConvertError("'" + text + "' is not a valid date and time");
    };
    Scanner s(trimmed(text));
    DateFields f;
    if (!scanDate(shortDateFormat(), s, f) || f.day < 0 || f.month < 0 || f.year < 0)
        return fail();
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
