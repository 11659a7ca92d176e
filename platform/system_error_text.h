#pragma once
#include <string>
#include <string_view>

// What a system error number means, in the interface's language (Chinese), for the program's own
// messages: the C library describes errors in English only. An error without a text of its own is
// named by its number.
std::string systemErrorText(int error);

// What the dynamic loader said of a library it could not load (its "file: reason" or
// "file: reason: system error"), in Chinese: the reasons it gives in our words, a system error at
// their end as systemErrorText says it; file and symbol names stay as they are. A reason in words
// not known here keeps them, behind our words that they are the loader's.
std::string loaderErrorText(std::string_view said);
