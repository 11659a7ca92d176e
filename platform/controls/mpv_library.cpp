#include "controls/mpv_library.h"

#include "controls/media_player.h"
#include "gui/x_errors.h"
#include "system_error_text.h"

#include <dlfcn.h>
#include <future>
#include <mutex>
#include <string>
#include <variant>

namespace {

// The library or why it could not be had.
using Loaded = std::variant<MpvLibrary, std::string>;

// The library the headers were written for: its major API version is its file's version.
std::string libraryName()
{
    return "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
}

Loaded load()
{
    const std::string name = libraryName();
    // Bound at once, on the loading thread, not call by call on the GUI thread later. Never
    // unloaded: its threads may outlive any one control.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        return "无法载入 " + name + (why ? "：" + loaderErrorText(why) : std::string());
    }
    std::string missing;
    auto take = [&](auto& function, const char* symbol) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            dlsym(handle, symbol));
        if (!function && missing.empty())
            missing = symbol;
    };
    MpvLibrary lib{};
    take(lib.create, "mpv_create");
    take(lib.initialize, "mpv_initialize");
    take(lib.terminateDestroy, "mpv_terminate_destroy");
    take(lib.setOptionString, "mpv_set_option_string");
    take(lib.setProperty, "mpv_set_property");
    take(lib.setPropertyString, "mpv_set_property_string");
    take(lib.getProperty, "mpv_get_property");
    take(lib.observeProperty, "mpv_observe_property");
    take(lib.command, "mpv_command");
    take(lib.waitEvent, "mpv_wait_event");
    take(lib.setWakeupCallback, "mpv_set_wakeup_callback");
    take(lib.errorString, "mpv_error_string");
    take(lib.renderContextCreate, "mpv_render_context_create");
    take(lib.renderContextFree, "mpv_render_context_free");
    take(lib.renderContextSetUpdateCallback, "mpv_render_context_set_update_callback");
    take(lib.renderContextUpdate, "mpv_render_context_update");
    take(lib.renderContextRender, "mpv_render_context_render");
    if (!missing.empty())
        return name + " 缺少 " + missing;
    // Its video output sets the process's X error handler as its window comes and goes, on a
    // thread of its own, and leaves Xlib's fatal one behind: the program's handler stays instead.
    ignoreXErrorHandlersOf(reinterpret_cast<const void*>(lib.create));
    return lib;
}

std::once_flag started;
std::shared_future<Loaded> loading;

void start(std::launch how)
{
    std::call_once(started, [how] { loading = std::async(how, load).share(); });
}

} // namespace

void preloadMpvLibrary()
{
    start(std::launch::async);
}

const MpvLibrary& mpvLibrary()
{
    // Without a preload the load runs here, on the caller's thread.
    start(std::launch::deferred);
    const Loaded& loaded = loading.get();
    if (const auto* why = std::get_if<std::string>(&loaded))
        throw ControlError("媒体播放器：" + *why);
    return std::get<MpvLibrary>(loaded);
}
