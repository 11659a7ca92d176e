// zelmora_test_service: the local test service as a program of its own, for the run script.
// Usage: zelmora_test_service [--address A] [--port N] [--root DIR]   (127.0.0.1 and port 8480 by
// default; every file below DIR is served at its path, with HEAD and byte ranges; stops on SIGINT
// or SIGTERM).
#include "service_pages.h"
#include "service_routes.h"
#include "test_service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include <pthread.h>

namespace {

void usage()
{
    std::fprintf(stderr, "usage: zelmora_test_service [--address A] [--port N] [--root DIR]\n");
}

} // namespace

int main(int argc, char** argv)
{
    long port = 8480;
    std::filesystem::path root;
    std::string address = "127.0.0.1";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if ((arg == "--port" || arg == "--root" || arg == "--address") && i + 1 < argc) {
            std::string value = argv[++i];
            if (arg == "--root") {
                root = value;
                continue;
            }
            if (arg == "--address") {
                address = value;
                continue;
            }
            char* end = nullptr;
            port = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || port < 0 || port > 65535) {
                usage();
                return 2;
            }
        } else {
            usage();
            return 2;
        }
    }
    if (!root.empty() && !std::filesystem::is_directory(root)) {
        std::fprintf(stderr, "zelmora_test_service: %s is no folder\n", root.c_str());
        return 2;
    }

    // Blocked before the service's threads exist, so that they inherit the mask and the signals
    // reach sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        TestService service(static_cast<std::uint16_t>(port), address);
        registerServiceRoutes(service, root);
        // The pages the player asks for, with their addresses pointing back at this service.
        registerServicePages(service, ServiceConfig::defaults("http://" + service.hostPort()));
        std::printf("zelmora_test_service listening on http://%s/\n", service.hostPort().c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zelmora_test_service: %s\n", e.what());
        return 1;
    }
    return 0;
}
