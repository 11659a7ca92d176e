#pragma once
#include <optional>
#include <string>
#include <string_view>

// The scrambled text of a programme link: everything after the first "#", when the address holds
// one at its second byte or later; nothing otherwise. The browser control reports its address
// with its escapes of ASCII bytes, while the scrambled text is raw bytes of any value, so the
// portal escapes the bytes and they are unescaped here ("%" followed by two hexadecimal digits;
// any other "%" stays).
std::optional<std::string> programmeLinkText(std::string_view address);
