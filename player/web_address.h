#pragma once
#include <string>

// True when text is a web address: it begins with "http://" or "https://", the scheme in any
// case. Anything else (a local path, another scheme, an empty text) is none.
bool isWebAddress(const std::string& text);
