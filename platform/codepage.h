#pragma once
#include <QString>
#include <string>
#include <string_view>

// Code page 936 (GBK) to UTF-16 and back, over iconv. Bytes that are not valid GBK become U+FFFD;
// a character that GBK lacks becomes "?" (one for a character outside the BMP). Neither direction
// throws, unless the C library has no code page 936 converter at all (std::runtime_error).
QString fromCp936(std::string_view bytes);
std::string toCp936(const QString& text);
// Text in the named character set (a name iconv knows, such as nl_langinfo(CODESET) gives) to
// code page 936; bytes not valid in charset and characters that GBK lacks become "?". Throws
// std::runtime_error when iconv knows no such character set.
std::string toCp936(std::string_view bytes, const char* charset);

// A code page 936 text as a message quotes it: in UTF-8, with control bytes written as "\x00" ...
// "\x1F" and "\x7F", so that a NUL or a line break cannot cut or break up the message that shows
// it.
std::string textForMessage(std::string_view cp936);
