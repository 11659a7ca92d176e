// Launch to the first mapped window: the player (zelmora, against the local test service on
// 127.0.0.1:8480, where the default deployment looks for it) against a minimal Qt WebEngine
// program that shows one page of the same service (bench_startup_page), alternating which goes
// first round by round. A window counts from the X server's MapNotify of a top-level window, seen
// by this program's own connection to the display; each program is ended as soon as its window
// maps. Prints every round, then the median ratio with the least and greatest.
//
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/bench_startup [rounds]
//
// The default is 7 rounds. zelmora, zelmora_test_service and bench_startup_page are taken from
// this program's folder; the player runs there, as tools/run.sh runs it.
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

const char* const serviceAddress = "127.0.0.1";
const int servicePort = 8480;
const double windowDeadline = 60;

double now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

std::string ownFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = 0;
    std::string s(path);
    return s.substr(0, s.rfind('/'));
}

// Starts a program in a process group of its own, so that it can be ended with every process it
// started (Qt WebEngine's helpers).
pid_t launch(const std::string& folder, std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(folder.c_str()) != 0)
            _exit(126);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid > 0)
        setpgid(pid, pid);
    return pid;
}

void end(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(-pid, SIGTERM);
    const double deadline = now() + 10;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (now() > deadline) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    // The helpers of the group that outlived their parent.
    kill(-pid, SIGKILL);
}

bool serviceListens()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(servicePort);
    inet_pton(AF_INET, serviceAddress, &a.sin_addr);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

class Display
{
public:
    Display()
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_void_cookie_t c =
            xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        if (xcb_generic_error_t* e = xcb_request_check(connection_, c)) {
            free(e);
            return;
        }
        ok_ = true;
    }
    ~Display() { xcb_disconnect(connection_); }
    bool ok() const { return ok_; }

    // Forgets the events of earlier rounds.
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_))
            free(e);
    }

    // Waits until a top-level window that is not a menu or tooltip maps; the time it mapped,
    // or a negative value at the deadline or when the program ended first.
    double waitForMap(pid_t pid, double deadline)
    {
        const int fd = xcb_get_file_descriptor(connection_);
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
                bool mapped = (e->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                              !reinterpret_cast<xcb_map_notify_event_t*>(e)->override_redirect;
                free(e);
                if (mapped)
                    return now();
            }
            if (xcb_connection_has_error(connection_) || now() > deadline ||
                waitpid(pid, nullptr, WNOHANG) != 0)
                return -1;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 20);
        }
    }

private:
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    bool ok_ = false;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string loadAverage()
{
    char line[128] = "?";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(line, sizeof line, f))
            std::strcpy(line, "?");
        std::fclose(f);
    }
    std::string s(line);
    while (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    Display display;
    if (!display.ok()) {
        std::fprintf(stderr, "bench: needs an X display of its own (run it under xvfb-run)\n");
        return 1;
    }
    // Qt WebEngine's sandbox refuses to run as root; both programs get the same flags.
    if (getuid() == 0) {
        std::string flags = "--no-sandbox";
        if (const char* old = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
            flags = std::string(old) + " " + flags;
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);

    const std::string folder = ownFolder();
    if (serviceListens()) {
        std::fprintf(stderr, "bench: port %d is taken already\n", servicePort);
        return 1;
    }
    pid_t service = launch(folder, {folder + "/zelmora_test_service", "--address", serviceAddress,
                                    "--port", std::to_string(servicePort)});
    for (int i = 0; i < 200 && !serviceListens(); ++i)
        usleep(50000);
    if (!serviceListens()) {
        std::fprintf(stderr, "bench: the test service did not start\n");
        end(service);
        return 1;
    }

    struct Contender
    {
        const char* name;
        std::vector<std::string> command;
        std::vector<double> times;
    };
    const std::string page =
        "http://" + std::string(serviceAddress) + ":" + std::to_string(servicePort) + "/";
    Contender contenders[] = {
        {"zelmora", {folder + "/zelmora"}, {}},
        {"bench_startup_page", {folder + "/bench_startup_page", page}, {}},
    };
    std::printf("load average before: %s\n", loadAverage().c_str());
    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        std::printf("round %d:", round + 1);
        for (int i = 0; i < 2; ++i) {
            Contender& c = contenders[(i + round) % 2];
            display.drain();
            const double start = now();
            pid_t pid = launch(folder, c.command);
            double mapped = display.waitForMap(pid, start + windowDeadline);
            end(pid);
            if (mapped < 0) {
                std::printf("  %s: no window;", c.name);
                ++failures;
                continue;
            }
            c.times.push_back(mapped - start);
            std::printf("  %s %.3f s;", c.name, mapped - start);
            std::fflush(stdout);
            usleep(300000); // the ended program's helpers settle
        }
        std::printf("\n");
    }
    end(service);
    std::printf("load average after: %s\n", loadAverage().c_str());
    if (failures || contenders[0].times.empty()) {
        std::fprintf(stderr, "bench: %d launches showed no window\n", failures);
        return 1;
    }
    std::vector<double> ratios;
    for (std::size_t r = 0; r < contenders[0].times.size(); ++r)
        ratios.push_back(contenders[0].times[r] / contenders[1].times[r]);
    std::printf("zelmora: median %.3f s; bench_startup_page: median %.3f s\n",
                median(contenders[0].times), median(contenders[1].times));
    std::printf("ratio: median %.3f (least %.3f, greatest %.3f), %d rounds\n", median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), rounds);
    return 0;
}
