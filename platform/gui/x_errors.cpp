#include "gui/x_errors.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace {

using Setter = XErrorHandler (*)(XErrorHandler);

// Xlib's own function, behind the one this program defines; null while Xlib is not loaded.
Setter xlibSetter()
{
    static std::atomic<Setter> setter{nullptr};
    Setter found = setter.load();
    if (!found) {
        found = reinterpret_cast<Setter>(dlsym(RTLD_NEXT, "XSetErrorHandler"));
        setter = found;
    }
    return found;
}

std::atomic<bool> installed{false};
// Xlib's own handler, as a library that saved it hands it back.
std::atomic<XErrorHandler> xlibDefault{nullptr};
// The base address of the library whose requests are ignored; null for none.
std::atomic<const void*> ignoredLibrary{nullptr};

// The handlers that libraries installed through this program's function (their traps), and the
// ones found in place that were installed past it: Qt WebEngine takes Xlib's function from the
// library itself and installs a handler that drops every error unseen. A request to put one of
// the latter back installs ours.
// Nothing here has a destructor: a library may still ask while the program's statics go.
class Handlers
{
public:
    bool contains(XErrorHandler handler) const
    {
        return std::find(list_.begin(), list_.begin() + count_, handler) != list_.begin() + count_;
    }
    // A handler is a function of some library: a handful in all. Beyond the room, the first ones
    // are the ones remembered.
    void add(XErrorHandler handler)
    {
        if (count_ < list_.size() && !contains(handler))
            list_[count_++] = handler;
    }

private:
    std::array<XErrorHandler, 32> list_{};
    std::size_t count_ = 0;
};
std::mutex handlersLock;
Handlers installedThroughUs;
Handlers installedPastUs;

const void* libraryOf(const void* address)
{
    Dl_info info{};
    return dladdr(address, &info) ? info.dli_fbase : nullptr;
}

int logXError(Display* display, XErrorEvent* error)
{
    // The error database is read locally: no request goes to the server from here.
    char text[160] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "X error ignored: %s (request %u.%u, resource 0x%lx, serial %lu)\n", text,
                 unsigned(error->request_code), unsigned(error->minor_code), error->resourceid,
                 error->serial);
    return 0;
}

} // namespace

// Every library's call lands here (the executable exports it; see CMake), so Xlib's own handler
// never becomes the process's again once ours is installed.
extern "C" XErrorHandler XSetErrorHandler(XErrorHandler handler)
{
    const Setter xlib = xlibSetter();
    if (!xlib)
        return nullptr;
    if (!installed)
        return xlib(handler);
    if (const void* ignored = ignoredLibrary.load();
        ignored && libraryOf(__builtin_return_address(0)) == ignored)
        return &logXError;
    const std::lock_guard lock(handlersLock);
    if (!handler || handler == xlibDefault.load() || installedPastUs.contains(handler))
        handler = &logXError;
    else if (handler != &logXError)
        installedThroughUs.add(handler);
    const XErrorHandler previous = xlib(handler);
    if (previous != &logXError && previous != xlibDefault.load() &&
        !installedThroughUs.contains(previous))
        installedPastUs.add(previous);
    return previous;
}

void installXErrorHandler()
{
    const Setter xlib = xlibSetter();
    if (!xlib || installed)
        return;
    // Asked for once, the way a library that saves the handler would see it.
    xlib(nullptr);
    xlibDefault = xlib(&logXError);
    installed = true;
}

void ignoreXErrorHandlersOf(const void* address)
{
    ignoredLibrary = libraryOf(address);
}
