#pragma once
#include <string>
#include <string_view>

// The service answers with a text of items "name=value" separated by ";". The texts are raw bytes
// (code page 936) and are compared byte by byte.

// The value of the first occurrence of name followed by "=" anywhere in page, up to the next ";"
// or the end; the empty text when there is none. Nothing is trimmed, and the match is not anchored
// at an item's start, so "UserID" also matches inside "qxUserID" when that comes first.
std::string getValue(std::string_view page, std::string_view name);
