#pragma once
#include "convert_error.h"

#include <string>

// A whole number read from the service or from a settings file: optional leading blanks, an
// optional sign, decimal digits and nothing after them, within the signed 32-bit range. Throws
// ConvertError (convert_error.h) with the message "'<text>' is not a valid integer value" (UTF-8,
// control bytes of the text written as "\x00" and so on, as textForMessage does) on anything else,
// so the default error box shows what could not be read.
int strToInt(const std::string& text);
