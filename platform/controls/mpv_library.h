#pragma once
#include <mpv/client.h>
#include <mpv/render.h>

// The functions of libmpv that the media-player control calls, taken from the library at run
// time rather than bound when the program starts. Binding libmpv and everything it needs (the
// decoders, the audio and video outputs, the network protocols) takes the loader longer than the
// rest of the program together, about a tenth of a second, and nothing of it is needed before the
// first window is on the screen.
struct MpvLibrary
{
    decltype(&::mpv_create) create;
    decltype(&::mpv_initialize) initialize;
    decltype(&::mpv_terminate_destroy) terminateDestroy;
    decltype(&::mpv_set_option_string) setOptionString;
    decltype(&::mpv_set_property) setProperty;
    decltype(&::mpv_set_property_string) setPropertyString;
    decltype(&::mpv_get_property) getProperty;
    decltype(&::mpv_observe_property) observeProperty;
    decltype(&::mpv_command) command;
    decltype(&::mpv_wait_event) waitEvent;
    decltype(&::mpv_set_wakeup_callback) setWakeupCallback;
    decltype(&::mpv_error_string) errorString;
    decltype(&::mpv_render_context_create) renderContextCreate;
    decltype(&::mpv_render_context_free) renderContextFree;
    decltype(&::mpv_render_context_set_update_callback) renderContextSetUpdateCallback;
    decltype(&::mpv_render_context_update) renderContextUpdate;
    decltype(&::mpv_render_context_render) renderContextRender;
};

// Begins loading the library on a thread of its own, unless a load has begun; returns at once.
void preloadMpvLibrary();

// The library: waits for the load under way, or loads it now. Throws ControlError when it cannot
// be loaded, every time it is asked for.
const MpvLibrary& mpvLibrary();
