#pragma once
#include <QString>
#include <string>
#include <string_view>

// Code page 936 (GBK) to UTF-16 and back, over iconv. Bytes that are not valid GBK become U+FFFD;
// a character that GBK lacks becomes "?". Neither direction throws.
QString fromCp936(std::string_view bytes);
std::string toCp936(const QString& text);
