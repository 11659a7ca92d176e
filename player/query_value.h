#pragma once
#include <string>
#include <string_view>

// Reqeust, spelled so: the value of the parameter name in address, the way the portal's addresses
// are read: the first
// "?name=", failing that the first "&name=", failing that the first "name=" anywhere (also at the
// end of a longer name), up to the next "&" or the end. Nothing is decoded or trimmed, and "#"
// does not end a value. The empty text when the name does not occur.
std::string Reqeust(std::string_view address, std::string_view name);
