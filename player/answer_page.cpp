/*
 * Pulls one value out of the service's "name=value;" answer by a plain substring search, up to the
 * next ";" or the end.
 */
#include "answer_page.h"

std::string getValue(std::string_view page, std::string_view name)
{
    std::string key(name);
    key += '=';
    auto at = page.find(key);
    if (at == std::string_view::npos)
        return {};
    auto rest = page.substr(at + key.size());
    return std::string(rest.substr(0, rest.find(';')));
}
