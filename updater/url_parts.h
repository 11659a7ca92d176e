#pragma once
#include <string>

// The host and the path of an update address. Only "http://" in front (in any case) is dropped;
// a port stays in the host text, a query in the path, another scheme (https included) in both,
// and nothing is escaped or unescaped.
// "HTTP://Srv/Up/A.exe" gives "Srv" and "Up/A.exe"; "srv" gives "srv" from both.
std::string UrlHost(const std::string& address);
std::string UrlPath(const std::string& address);
