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

std::string stopReportAddress(const std::string& stopReportPage, const std::string& userNo,
                              const std::string& flowNo, int playedSecs)
{
    return stopReportPage + "?ID=" + userNo + "&FlowID=" + flowNo +
           "&PlaySec=" + std::to_string(playedSecs);
}
