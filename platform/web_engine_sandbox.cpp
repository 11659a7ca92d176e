/*
 * Decides, before the web engine is created, whether it would refuse to start. Only an effective
 * user of 0 with neither sandbox switch set gets a message. The overload without arguments reads
 * the effective user id and the two environment variables and passes them to the one that takes
 * them as arguments.
 */
#include "web_engine_sandbox.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace {

bool holdsNoSandbox(std::string_view flags)
{
    constexpr std::string_view noSandbox = "--no-sandbox";
    std::size_t at = 0;
    // Words are split on space, tab and newline, and only a whole word "--no-sandbox" counts, so
    // "--no-sandbox=1" does not. Repeated separators give empty words, which never match.
    while (at < flags.size()) {
        const std::size_t end = std::min(flags.find_first_of(" \t\n", at), flags.size());
        if (flags.substr(at, end - at) == noSandbox)
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

std::optional<QString> webEngineCannotStart(unsigned effectiveUser, const char* chromiumFlags,
                                            const char* disableSandbox)
{
    // QTWEBENGINE_DISABLE_SANDBOX counts whenever it is set, whatever its value, since only null
    // is tested.
    if (effectiveUser != 0 || disableSandbox || (chromiumFlags && holdsNoSandbox(chromiumFlags)))
        return std::nullopt;
    return QStringLiteral("本程序的网页浏览器不能以 root 用户运行：它的沙箱保护在 root "
                          "下无法启动，程序因此无法打开窗口。\n\n"
                          "请以普通用户运行本程序。一定要以 root 运行时，请先设置环境变量\n"
                          "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox\n"
                          "（这会关闭网页的沙箱保护），再启动本程序。");
}

std::optional<QString> webEngineCannotStart()
{
    return webEngineCannotStart(geteuid(), std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"),
                                std::getenv("QTWEBENGINE_DISABLE_SANDBOX"));
}
