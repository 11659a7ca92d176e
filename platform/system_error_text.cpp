/*
 * Turns C library error numbers and dynamic-loader failure messages into Chinese text for the
 * interface. systemErrorText maps errno values through a switch. loaderErrorText tries the text
 * after each ": " in turn with reasonInOurWords. That matches a version-not-found pattern or one
 * of the loaderReasons prefixes, and passes any trailing system error to systemErrorInOurWords.
 * That finds the error's number again so systemErrorText can word it. Only the loader's
 * untranslated wording is recognised.
 */
#include "system_error_text.h"

#include <cerrno>
#include <cstring>
#include <optional>

std::string systemErrorText(int error)
{
    // Related numbers such as EACCES and EPERM share one text. Any number not listed, including 0
    // or a negative one, takes the numbered default: 9999 gives "系统错误 9999".
    switch (error) {
    case EACCES:
    case EPERM:
        return "没有权限";
    case ENOENT:
        return "没有这个文件或文件夹";
    case EISDIR:
        return "这是一个文件夹";
    case ENOTDIR:
        return "路径中的一项不是文件夹";
    case ENOSPC:
        return "磁盘空间不足";
    case EDQUOT:
        return "超出磁盘配额";
    case EROFS:
        return "文件系统只读";
    case EEXIST:
        return "文件已存在";
    case ENAMETOOLONG:
        return "文件名太长";
    case ELOOP:
        return "符号链接太多";
    case EMFILE:
    case ENFILE:
        return "打开的文件太多";
    case EBUSY:
        return "设备或资源正忙";
    case EIO:
        return "输入输出错误";
    case ENOMEM:
        return "内存不足";
    default:
        return "系统错误 " + std::to_string(error);
    }
}

namespace {

struct LoaderReason
{
    // Compared against the start of a reason, byte by byte.
    std::string_view said;
    const char* chinese;
};

// The reasons the C library's loader gives, in its words (of the locale without translations).
constexpr LoaderReason loaderReasons[] = {
    {"cannot open shared object file", "无法打开共享库文件"},
    {"file too short", "文件太短，不是共享库"},
    {"invalid ELF header", "文件头无效，不是共享库"},
    {"wrong ELF class", "共享库的位数与本程序不符"},
    {"cannot read file data", "无法读取文件内容"},
    {"cannot stat shared object", "无法读取共享库的文件信息"},
    {"cannot create shared object descriptor", "无法为共享库分配描述符"},
    {"cannot dynamically load position-independent executable", "这是程序，不是共享库"},
    {"cannot dynamically load executable", "这是程序，不是共享库"},
    {"only ET_DYN and ET_EXEC can be loaded", "这个文件的类型不能载入"},
    {"object file has no dynamic section", "文件没有动态段，不是共享库"},
    {"object file has no loadable segments", "文件没有可以载入的段"},
    {"ELF file data encoding not little-endian", "共享库的字节序与本机不符"},
    {"ELF file version ident does not match current one", "共享库的格式版本不符"},
    {"ELF file version does not match current one", "共享库的格式版本不符"},
    {"ELF file OS ABI invalid", "共享库的系统接口无效"},
    {"ELF file ABI version invalid", "共享库的接口版本无效"},
    {"ELF file's phentsize not the expected size", "共享库的程序头大小不符"},
    {"nonzero padding in e_ident", "共享库的文件头无效"},
    {"failed to map segment from shared object", "无法把共享库映射到内存"},
    {"cannot map zero-fill pages", "无法映射内存页"},
    {"cannot change memory protections", "无法更改内存保护"},
    {"cannot enable executable stack as shared object requires", "无法启用共享库需要的可执行栈"},
    {"cannot allocate TLS block", "无法分配线程局部存储"},
    {"cannot handle TLS data", "无法处理线程局部存储"},
    {"cannot allocate memory", "内存不足"},
    {"undefined symbol", "缺少符号"},
};

// A system error's text as strerror gives it, in our words; other text as it is.
std::string systemErrorInOurWords(std::string_view said)
{
    // Compares said with strerror's current text for every number from 1 to 255, and the first
    // exact match wins. A text strerror never gives, such as a symbol name, comes back unchanged.
    for (int error = 1; error < 256; ++error)
        if (said == std::strerror(error))
            return systemErrorText(error);
    return std::string(said);
}

// "reason[: detail]" in our words, or nothing when the reason is not known.
std::optional<std::string> reasonInOurWords(std::string_view reason)
{
    // "version `NAME' not found (required by FILE)"
    constexpr std::string_view version = "version `", notFound = "' not found (required by ";
    // For "version `V2' not found (required by liba.so)" the name is "V2" and the requiring file
    // is "liba.so", with the closing parenthesis dropped. A reason that starts this way but lacks
    // the rest falls through to the table.
    if (reason.substr(0, version.size()) == version) {
        const auto end = reason.find(notFound);
        if (end != std::string_view::npos && reason.back() == ')') {
            const auto name = reason.substr(version.size(), end - version.size());
            const auto by = reason.substr(end + notFound.size());
            return "缺少版本 " + std::string(name) + "（" +
                   std::string(by.substr(0, by.size() - 1)) + " 需要它）";
        }
    }
    for (const LoaderReason& r : loaderReasons) {
        // The first entry whose words begin the reason and are followed by nothing or by ": "
        // decides. For "undefined symbol: foo" the detail "foo" is no strerror text and stays,
        // giving "缺少符号：foo". A prefix followed by anything else moves on to the next entry.
        if (reason.substr(0, r.said.size()) != r.said)
            continue;
        const auto rest = reason.substr(r.said.size());
        if (rest.empty())
            return std::string(r.chinese);
        if (rest.substr(0, 2) == ": ")
            return std::string(r.chinese) + "：" + systemErrorInOurWords(rest.substr(2));
    }
    return std::nullopt;
}

} // namespace

// Each ": " is tried from the left, so a file name holding ": " stays whole. For "a: b.so: file
// too short", the tail "b.so: file too short" is not known. The next tail is, so "a: b.so" is kept
// as the file, followed by the reason in Chinese.
std::string loaderErrorText(std::string_view said)
{
    // The file's name comes first, and may hold ": " itself: the reason is the first known one
    // after a ": ".
    for (std::size_t at = said.find(": "); at != std::string_view::npos;
         at = said.find(": ", at + 1))
        if (auto reason = reasonInOurWords(said.substr(at + 2)))
            return std::string(said.substr(0, at)) + "：" + *reason;
    // When no ": " leads to a known reason, the whole text is tried as a bare reason. Failing
    // that, it is kept verbatim behind a prefix.
    if (auto reason = reasonInOurWords(said))
        return *reason;
    return "载入程序给出的原因：" + std::string(said);
}
