#pragma once
#include <QString>
#include <optional>

// Why the web engine cannot start in this process, in Chinese for a box, or nothing when it can.
// Run by root, its sandbox refuses to start, and the engine then ends the whole process with
// status 1 before any window shows, unless the environment switches the sandbox off
// (QTWEBENGINE_CHROMIUM_FLAGS holding "--no-sandbox", or QTWEBENGINE_DISABLE_SANDBOX set). The
// arguments are the effective user id and the two variables (null when not set).
std::optional<QString> webEngineCannotStart(unsigned effectiveUser, const char* chromiumFlags,
                                            const char* disableSandbox);

// The same for this process and its environment.
std::optional<QString> webEngineCannotStart();
