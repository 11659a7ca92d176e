/*
 * Builds the pages that the player fetches from the test service and registers them on a
 * TestService: a parameter page made from a ServiceConfig's ordered name/value list, fixed HTML
 * pages, plain report answers and a handler that sends a generated video clip. The portal's home
 * page carries the clip's address, derived from the config's indexURL, through programmeLink,
 * which Base64-encodes it, scrambles it with the portal key and percent-escapes it. clipFile makes
 * the clip once per process and caches its path, and requestTargets reads back what the service
 * recorded.
 */
#include "service_pages.h"

#include "app_path.h"
#include "codepage.h"
#include "deployment.h"
#include "product_version.h"
#include "test_service.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace {

// Texts that the player reads as code page 936 bytes.
std::string gbk(const char* utf8)
{
    return toCp936(QString::fromUtf8(utf8));
}

const char* const htmlType = "text/html; charset=utf-8";

// Wraps body in a whole HTML document whose head declares UTF-8; title and body are inserted as
// they stand, without escaping.
std::string page(const char* title, const char* body)
{
    return std::string("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<title>") +
           title +
           "</title>\n<style>body{font-family:'WenQuanYi Micro Hei',sans-serif;margin:0}"
           "</style></head>\n<body>" +
           body + "</body></html>\n";
}

const char* const newsBody = "<p style=\"font-size:13px\">今日新闻：新节目上线。</p>";

// The portal's home page: its programme links hand the clip to the player.
std::string homeBody(const std::string& clipAddress, std::uint16_t key)
{
    // All three programme items reuse this one anchor, so every item leads to the same clip under
    // the same key.
    const std::string link =
        "<a style=\"color:#1d3f73\" href=\"#" + programmeLink(clipAddress, key) + "\">";
    return "<div style=\"background:#1d3f73;color:#fff;padding:10px 14px\">"
           "<h2 style=\"margin:0\">Zelmora 在线影院</h2>"
           "<div style=\"font-size:13px\">精彩节目，每日更新</div></div>"
           "<div style=\"padding:10px 14px;font-size:14px;line-height:1.8\">"
           "<b>今日推荐</b>"
           "<ul style=\"margin:4px 0;padding-left:20px\">"
           "<li>" +
           link +
           "风景纪录片：山与海</a></li>"
           "<li>" +
           link +
           "城市夜景</a></li>"
           "<li>" +
           link +
           "经典动画选集</a></li></ul>"
           "<b>新片预告</b>"
           "<p style=\"margin:4px 0\">更多节目即将上线，敬请期待。</p></div>";
}

const char* const adsBody =
    "<div style=\"position:absolute;inset:0;display:flex;flex-direction:column;"
    "align-items:center;justify-content:center;color:#fff;"
    "background:linear-gradient(135deg,#e8590c,#c2255c 55%,#5f3dc4)\">"
    "<div style=\"font-size:34px;font-weight:bold\">Zelmora</div>"
    "<div style=\"font-size:20px;margin-top:8px\">海量影视 高清畅享</div>"
    "<div style=\"font-size:14px;margin-top:14px\">在右侧门户中选择节目，即刻播放</div></div>";

const char* const messageBody =
    "<div style=\"padding:20px;font-size:15px\"><h3>今日观看时间已用完</h3>"
    "<p>您今天的付费观看时间已经用完，欢迎明天继续观看。</p></div>";

const char* const closeBody = "<div style=\"padding:20px;font-size:15px\"><h3>感谢使用 Zelmora</h3>"
                              "<p>欢迎再次光临。</p></div>";

} // namespace

ServiceConfig ServiceConfig::defaults(const std::string& base)
{
    ServiceConfig c;
    // The order of this list is the order of the items on the parameter page; every address begins
    // with base, so a service on another port needs only another base.
    c.parameters = {
        {"adsURL", base + ServicePaths::ads},
        {"msgURL", base + ServicePaths::message},
        {"collectFlag", "1"},
        {"indexURL", base + ServicePaths::home},
        {"collectStartURL", base + ServicePaths::startReport},
        {"collectStopURL", base + ServicePaths::stopReport},
        {"isUpdate", "0"},
        {"version", productVersionText},
        {"warningTitle", gbk("Zelmora 公告")},
        {"warningContent", gbk("欢迎使用 Zelmora 播放器。领取礼品后请点击确定。")},
        {"qq", "10000"},
        {"telePhone", gbk("客服电话：010-00000000")},
        {"playTime", "3600"},
        {"closeURL", base + ServicePaths::close},
    };
    // Taken from the default deployment, so this side and Deployment::defaults() hold one value.
    c.portalKey = Deployment::defaults().portalKey;
    return c;
}

std::string ServiceConfig::parameter(const std::string& name) const
{
    // The first item with the name wins; a missing name gives the same empty text as a name whose
    // value is empty.
    for (const auto& [n, v] : parameters) {
        if (n == name)
            return v;
    }
    return {};
}

void ServiceConfig::setParameter(const std::string& name, std::string value)
{
    // An existing name keeps its place in the page order; only a new name is appended at the end.
    for (auto& [n, v] : parameters) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    parameters.emplace_back(name, std::move(value));
}

void ServiceConfig::removeParameter(const std::string& name)
{
    // Removes every item with that name, not just the first; a missing name leaves the list as it
    // is.
    std::erase_if(parameters, [&name](const auto& item) { return item.first == name; });
}

std::string ServiceConfig::parameterPage() const
{
    std::string text;
    // Example: items adsURL=x and qq=10000 give "adsURL=x;qq=10000"; an empty list gives an empty
    // page. Values are joined as they are.
    for (const auto& [n, v] : parameters) {
        if (!text.empty())
            text += ';';
        text += n + "=" + v;
    }
    return text;
}

void registerServicePages(TestService& service, const ServiceConfig& config)
{
    // The service's answer pages are code page 936 text.
    service.setPage(ServicePaths::parameters, config.parameterPage(), config.parameterStatus,
                    "text/html; charset=gb2312");
    // The clip's address as the player reaches this service: the base of the portal's home.
    std::string base = config.parameter("indexURL");
    if (auto at = base.find(ServicePaths::home); at != std::string::npos)
        base.resize(at);
    const std::string home =
        page("Zelmora 门户", homeBody(base + ServicePaths::clip, config.portalKey).c_str());
    service.setPage(ServicePaths::home, home, 200, htmlType);
    service.setPage("/", home, 200, htmlType);
    // Both frames reach the one news route, since routes match the path before "?"; part=1 and
    // part=2 only tell the two requests apart in the recorded targets.
    service.setPage(ServicePaths::framedHome,
                    page("Zelmora 门户", (homeBody(base + ServicePaths::clip, config.portalKey) +
                                          "<iframe src=\"" + ServicePaths::frame +
                                          "?part=1\"></iframe>"
                                          "<iframe src=\"" +
                                          ServicePaths::frame + "?part=2\"></iframe>")
                                             .c_str()),
                    200, htmlType);
    service.setPage(ServicePaths::frame, page("Zelmora 新闻", newsBody), 200, htmlType);
    service.setPage(ServicePaths::ads, page("Zelmora 广告", adsBody), 200, htmlType);
    service.setPage(ServicePaths::message, page("Zelmora", messageBody), 200, htmlType);
    service.setPage(ServicePaths::close, page("Zelmora", closeBody), 200, htmlType);
    // These bodies are copied into the routes now, so changing config afterwards has no effect
    // until registerServicePages runs again.
    service.setPage(ServicePaths::stopReport, config.stopAnswer, 200, "text/html");
    service.setPage(ServicePaths::gift, config.giftAnswer, 200, "text/html");
    service.setPage(ServicePaths::startReport, config.startAnswer, 200, "text/html");
    // Calls clipFile on every request; after the first call it only returns the cached path, and
    // an empty path gives 404.
    service.setHandler(ServicePaths::clip, [](const TestService::Request&) {
        TestService::Response r;
        const std::string file = clipFile();
        if (file.empty()) {
            r.status = 404;
            return r;
        }
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        r.contentType = "video/x-ms-wmv";
        r.body = bytes.str();
        return r;
    });
}

std::string scrambleText(std::string_view base64, std::uint16_t key)
{
    std::string out(base64.size(), '\0');
    unsigned r = key;
    for (std::size_t i = 0; i < base64.size(); ++i) {
        // Only bits 8 to 15 of r are used. Example with key 0x12F0: the first byte is XOR-ed with
        // 0x12; if it comes out as 0x43, r becomes 0x12F0 + 0x43 = 0x1333, so the next byte is
        // XOR-ed with 0x13.
        const auto scrambled =
            static_cast<std::uint8_t>(static_cast<std::uint8_t>(base64[i]) ^ ((r >> 8) & 0xFF));
        out[i] = static_cast<char>(scrambled);
        r = key + scrambled;
    }
    return out;
}

std::string programmeLink(std::string_view mediaAddress, std::uint16_t key)
{
    // Base64 first, then the chained XOR, then percent-escaping, because the scrambled bytes may
    // take any value from 0 to 255 and must become text that fits in an href.
    const QByteArray base64 =
        QByteArray(mediaAddress.data(), static_cast<qsizetype>(mediaAddress.size())).toBase64();
    const std::string scrambled = scrambleText(base64.toStdString(), key);
    const QByteArray escaped =
        QByteArray(scrambled.data(), static_cast<qsizetype>(scrambled.size())).toPercentEncoding();
    return escaped.toStdString();
}

std::string clipFile()
{
    // call_once lets one thread make the file while concurrent callers wait; a failed attempt is
    // not retried, so path stays empty for the rest of the process.
    static std::once_flag made;
    static std::string path;
    std::call_once(made, [] {
        const std::string target = AppPath() + "zelmora_clip.wmv";
        if (std::filesystem::exists(target)) {
            path = target;
            return;
        }
        // Several test programs may make it at once: each writes its own file and renames it.
        const std::string part = target + "." + std::to_string(::getpid()) + ".part.wmv";
        // QProcess::execute blocks until ffmpeg exits and returns its exit code, or a negative
        // value when it could not run, which the check below takes as failure.
        const int status = QProcess::execute(
            QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("testsrc=duration=3:size=320x240:rate=25"), QStringLiteral("-f"),
             QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-c:v"),
             QStringLiteral("wmv2"), QStringLiteral("-c:a"), QStringLiteral("wmav2"),
             QString::fromStdString(part)});
        std::error_code error;
        if (status == 0 && std::filesystem::exists(part)) {
            std::filesystem::rename(part, target, error);
            if (!error)
                path = target;
        } else {
            std::filesystem::remove(part, error);
        }
    });
    return path;
}

std::vector<std::string> requestTargets(const TestService& service, std::string_view path)
{
    std::vector<std::string> targets;
    // Matches only the path before "?" but keeps the whole target, so each query stays visible;
    // the list is a copy taken under the service's lock.
    for (const auto& r : service.requests())
        if (r.path() == path)
            targets.push_back(r.target);
    return targets;
}
