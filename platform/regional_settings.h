#pragma once
#include "convert_error.h"

#include <QDateTime>
#include <string>
#include <string_view>

// The regional settings of the process locale (LC_TIME, LC_NUMERIC).
namespace Regional {

// The locale's short date format as a strftime pattern in the locale's character set, e.g.
// "%m/%d/%y", with every field in plain digits so that what is written reads back: an era year
// (%Ey, %EY) is the four-digit year, the other E and O modifiers (era names, alternative digits)
// are dropped, and when the locale's month or day names do not fit code page 936, month names
// become month numbers and day names are left out.
std::string shortDateFormat();
// A date written in the short date format, in code page 936 like every text of our settings files.
std::string formatDate(const QDate& date);
// Today's date written in the short date format, in code page 936.
std::string todayText();
// A date written in the short date format (code page 936, as formatDate writes it), optionally
// followed by blanks and a time ("H:MM" or "H:MM:SS", one or two digits each), as local time.
// Lenient: one or two digit day and month, two or four digit year (a
// two-digit year lies within 50 years before or 49 after this year), blanks around the text. The
// format's other characters must stand as written. Throws ConvertError with a message naming the
// text on anything else.
QDateTime parseDateTime(const std::string& text);
// "#,##" grouping with the locale's thousands separator; 0 gives the empty text.
std::string formatThousands(long long value);

} // namespace Regional
