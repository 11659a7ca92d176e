#pragma once
#include <QDateTime>
#include <stdexcept>
#include <string>

struct ConvertError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The regional settings of the process locale (LC_TIME, LC_NUMERIC).
namespace Regional {

// The locale's short date format as a strftime pattern, e.g. "%m/%d/%y".
std::string shortDateFormat();
// Today's date written in the short date format.
std::string todayText();
// A date written in the short date format, optionally followed by blanks and a time ("H:MM" or
// "H:MM:SS", one or two digits each), as local time. Lenient like the Windows conversion: one or
// two digit day and month, two or four digit year (a two-digit year lies within 50 years before
// or 49 after this year), blanks around the text. The format's other characters must stand as
// written. Throws ConvertError with a message naming the text on anything else.
QDateTime parseDateTime(const std::string& text);
// "#,##" grouping with the locale's thousands separator; 0 gives the empty text.
std::string formatThousands(long long value);

} // namespace Regional
