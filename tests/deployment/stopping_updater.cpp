// The updater as its program runs, with a hook that stops it at a named point of an installation
// or of the recovery at its start, so that the crash test can kill it there as a crash would and
// see what the next start makes of it. The crash test copies it into the program folder, where
// the updater works on its own folder. ZELMORA_UPDATE_STOP_AT names the point and the files put
// in place (or removed) before it: "replacing", "replacement-copied:1", "recovery-copied:0", ...
// Without it the program runs as the updater does.
#include "updater_program.h"

#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace {

InstallHook stopAtNamedPoint()
{
    const char* named = std::getenv("ZELMORA_UPDATE_STOP_AT");
    if (!named || !*named)
        return {};
    std::string text = named;
    std::size_t count = 0;
    if (auto colon = text.find(':'); colon != std::string::npos) {
        count = std::strtoul(text.c_str() + colon + 1, nullptr, 10);
        text.resize(colon);
    }
    const std::pair<const char*, InstallPoint> points[] = {
        {"backup-copied", InstallPoint::BackupCopied},
        {"replacing", InstallPoint::Replacing},
        {"replacement-copied", InstallPoint::ReplacementCopied},
        {"replaced", InstallPoint::Replaced},
        {"removing-downloads", InstallPoint::RemovingDownloads},
        {"recovery-copied", InstallPoint::RecoveryCopied},
        {"restore-copied", InstallPoint::RestoreCopied},
    };
    std::optional<InstallPoint> stop;
    for (const auto& [name, point] : points)
        if (text == name)
            stop = point;
    if (!stop)
        return {};
    return [stop = *stop, count](InstallPoint point, std::size_t done) {
        if (point == stop && done == count)
            std::raise(SIGSTOP);
    };
}

} // namespace

int main(int argc, char** argv)
{
    return runUpdater(argc, argv, stopAtNamedPoint());
}
