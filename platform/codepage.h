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

// An address as a browser engine gives it, every byte above 127 written as a percent escape, as
// the text whose code page 936 bytes are that address with those escapes undone: each escaped
// byte above 127 that begins a code page 936 character with the byte after it (another such
// escape or a plain byte) becomes that character. Every other escape stays as written, those of
// ASCII bytes ("%26", "%25", "%3D") among them, and so does an escaped byte above 127 that
// starts no character, so that the text's bytes hold the address whole.
QString addressFromEscapedCp936(std::string_view address);

// A code page 936 text as a message quotes it: in UTF-8, with control bytes written as "\x00" ...
// "\x1F" and "\x7F", so that a NUL or a line break cannot cut or break up the message that shows
// it.
std::string textForMessage(std::string_view cp936);
