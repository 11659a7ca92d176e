#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

// Tests on one header line of an HTTP answer, CR LF included. Header names compare with only the
// letters A to Z folded, and match only at the start of the line.

struct LengthError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// A line beginning "Content-Length: " (exactly one blank after the colon) gives its value: the
// rest of the line without blanks and controls at its ends, as decimal digits that fit a 32-bit
// signed integer. Any other line gives nothing.
// Throws LengthError when the value is empty, not all digits or above 2147483647.
std::optional<std::int32_t> ContentLengthTest(std::string_view line);

// True for a line beginning "Content-Range:"; its value is not looked at.
bool ContentRangeTest(std::string_view line);

// True for a "Transfer-Encoding:" line that names "chunked": the body then carries chunk
// framing, which the downloader does not decode.
bool ChunkedTest(std::string_view line);
