#pragma once
#include <string>

// What a system error number means, in the interface's language (Chinese), for the program's own
// messages: the C library describes errors in English only. An error without a text of its own is
// named by its number.
std::string systemErrorText(int error);
