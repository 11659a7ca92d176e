#pragma once

// The process's handler of X protocol errors.
//
// Xlib's own handler ends the process at the first error. libmpv's video output sets that one
// back as the process's handler when it closes its window (after a media ends, a stop, a change
// of window), the GL library then saves and restores it around its own requests, and the next
// error of any part of the program, even one as harmless as a request about a window that is
// already gone, ends the program with status 1. The handler here writes an error that no library
// traps for itself to stderr and lets the program go on.
//
// Every library's request for a handler goes through this program's own XSetErrorHandler (the
// executable defines it, so the dynamic loader binds every library's calls to it): a request for
// Xlib's own handler installs ours instead, and a library named by ignoreXErrorHandlersOf() sets
// none at all. A library that traps errors around its own requests (the GL library) installs its
// trap and puts ours back as before. Qt WebEngine alone installs a handler past this function,
// one that drops every error unseen; the GL library's next trap, putting that one back, puts ours
// back instead.

// Makes the logging handler the process's handler; from then on it stays so. Call once Qt's
// connection to the X server is open, on X only.
void installXErrorHandler();

// The library that holds address sets no X error handler from now on: its requests leave the
// process's handler as it is. For libmpv, whose video output runs on a thread of its own and would
// otherwise swap the handler under the GUI thread's feet.
void ignoreXErrorHandlersOf(const void* address);
