#pragma once
#include <functional>
#include <string>

// The shell's "open" verb. An http or https address goes to the default web browser; a program
// file is started detached, without arguments and with no shell in between, so nothing in the
// text can become a command. The result is not reported.
// In detail: "http://" or "https://" in any case -> QDesktopServices::openUrl; an existing
// executable file (a relative path is taken from the current folder, never searched for on PATH)
// -> started; another existing file or a folder -> the desktop's default application; anything
// else (a missing file, another scheme) -> nothing. Paths are file system bytes.
namespace Shell {

void open(const std::string& target);

// Tests install a recording stand-in; an empty function restores the real one.
using Opener = std::function<void(const std::string& target)>;
void setOpener(Opener opener);

} // namespace Shell
