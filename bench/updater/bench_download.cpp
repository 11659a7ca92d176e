// Downloads a large file (512 MiB unless told otherwise) with the updater's downloader, handling
// the event loop's pending events after every block as the wizard does, and with `curl -o` from the
// same server, the two alternating round by round (which goes first alternates too); prints the
// median, least and greatest of the per-round ratios of their throughputs and the growth of the
// downloader's resident memory. The server is nginx on 127.0.0.2:80 when nginx is installed and
// that address can be bound, the local test service otherwise. bench_updater_download [MiB [rounds
// [folder]]]; the folder (/dev/shm for tmpfs to tmpfs) holds the served file and both downloads.
#include "download_observer.h"
#include "download_socket.h"
#include "downloader.h"
#include "pending_messages.h"
#include "test_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// User plus system time of the calling thread alone, so other threads of this process and curl's
// process are left out.
double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The VmRSS figure in KiB; atol skips the blanks after the colon and stops at " kB". -1 when the
// line or the file is missing.
long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// mib blocks of 1 MiB from a linear congruential generator seeded with 1, its state running on
// across blocks, so every run serves the same bytes and no two blocks repeat at once.
void makeFile(const std::string& path, std::size_t mib)
{
    std::vector<char> block(1 << 20);
    std::uint32_t x = 1;
    std::ofstream out(path, std::ios::binary);
    for (std::size_t i = 0; i < mib; ++i) {
        for (char& c : block) {
            x = x * 1664525u + 1013904223u;
            c = static_cast<char>(x >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// nginx as a plain process of ours with a configuration of its own, serving folder on
// 127.0.0.2:80; nothing when nginx is missing or does not come up.
class Nginx
{
public:
    // Looks for nginx on PATH, then in /usr/sbin; folder must end in "/", as every path below is
    // built by appending to it.
    static std::unique_ptr<Nginx> start(const std::string& folder)
    {
        QString program = QStandardPaths::findExecutable(QStringLiteral("nginx"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                     {QStringLiteral("/usr/sbin")});
        if (program.isEmpty())
            return nullptr;
        auto nginx = std::unique_ptr<Nginx>(new Nginx);
        const std::string conf = folder + "nginx/nginx.conf";
        std::filesystem::create_directories(folder + "nginx");
        // daemon off and master_process off keep nginx as this one child, which the destructor can
        // stop; root maps /big.bin to served/big.bin.
        std::ofstream(conf) << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                               "pid "
                            << folder << "nginx/nginx.pid;\nerror_log " << folder
                            << "nginx/error.log;\nevents { worker_connections 64; }\n"
                            << "http {\n access_log off;\n sendfile on;\n"
                               " client_body_temp_path "
                            << folder << "nginx;\n"
                            << " proxy_temp_path " << folder << "nginx;\n"
                            << " server {\n  listen 127.0.0.2:80;\n  root " << folder
                            << "served;\n }\n}\n";
        nginx->process.start(program,
                             {QStringLiteral("-p"), QString::fromStdString(folder + "nginx"),
                              QStringLiteral("-c"), QString::fromStdString(conf)});
        // A null return destroys the Nginx made above, whose destructor stops the process.
        if (!nginx->process.waitForStarted(5000))
            return nullptr;
        // Up once it answers.
        for (int i = 0; i < 50; ++i) {
            if (std::system("curl -sf -o /dev/null -I http://127.0.0.2/big.bin") == 0)
                return nginx;
            if (nginx->process.state() != QProcess::Running)
                return nullptr;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return nullptr;
    }
    // SIGTERM first, SIGKILL after 5 s, then a second wait so the child is reaped.
    ~Nginx()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }

private:
    Nginx() = default;
    QProcess process;
};

// The old copy goes first so each round writes afresh; the time is wall clock including curl's
// start, and is returned even when curl failed.
double curlSeconds(const std::string& url, const std::string& target)
{
    std::filesystem::remove(target);
    std::string command = "curl -s -o '" + target + "' '" + url + "'";
    QElapsedTimer t;
    t.start();
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "curl failed\n");
    return t.nsecsElapsed() / 1e9;
}

// Takes the progress as the wizard does, without widgets to bring up to date: it handles the
// pending events after every block and never aborts.
class BenchObserver final : public DownloadObserver
{
public:
    // Reset per download, so the printed block count is that round's alone.
    void downloadStarts() override { blocks = 0; }
    bool aborted() override { return false; }
    // The counts passed in are ignored; each call is one block.
    void progress(std::int32_t, std::int32_t) override
    {
        ++blocks;
        messages.handle();
    }
    void waiting() override { messages.handle(); }
    void progressEnds() override {}
    void log(const QString& entry) override { lastLog = entry; }

    long blocks = 0;
    QString lastLog;
    PendingMessages messages;
};

} // namespace

// Exits 0 when every round's download succeeded and matched the served file byte for byte, 1
// otherwise, 2 when no temporary folder could be made.
int main(int argc, char** argv)
{
    std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
    QCoreApplication app(argc, argv);

    // With a third argument the temporary folder is made inside it; otherwise QTemporaryDir's
    // default place is used.
    QTemporaryDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/bench-XXXXXX")
                               : QString());
    if (!dir.isValid())
        return 2;
    const std::string folder = dir.path().toStdString() + "/";
    std::filesystem::create_directory(folder + "update");
    std::filesystem::create_directory(folder + "served");
    const std::string served = folder + "served/big.bin";
    makeFile(served, mib);
    // Decimal megabytes for the MB/s figures: 512 MiB is 536.870912 MB.
    const double megabytes = mib * 1048576.0 / 1e6;

    std::unique_ptr<Nginx> nginx = Nginx::start(folder);
    std::optional<TestService> service;
    std::string url = "http://127.0.0.2/big.bin";
    int port = 80;
    if (!nginx) {
        service.emplace();
        service->setFile("/big.bin", served);
        url = service->url("/big.bin");
        port = service->port();
    }
    // The downloader takes the port as an argument of its own, so with the test service its
    // address names the host without one, while curl gets the service's full url.
    const std::string address = nginx ? url : "http://127.0.0.1/big.bin";
    // One socket and one observer serve every round.
    ClientSocketConnection socket;
    BenchObserver observer;

    const std::string target = folder + "update/big.bin";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<double> ourTimes, curlTimes, ratios;
    long rssGrowth = 0, rssPeakGrowth = 0;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        // Round 0 runs curl first, round 1 the downloader first, and so on, so neither always
        // meets the caches in the same state.
        const bool curlFirst = round % 2 == 0;
        if (curlFirst)
            curlTimes.push_back(curlSeconds(url, folder + "curl.bin"));
        // Each copy is removed before the other download starts, so the folder never holds more
        // than one downloaded copy beside the served file.
        std::filesystem::remove(folder + "curl.bin");
        std::filesystem::remove(target);

        // The sampler fires only while pending events are handled, which the observer does after
        // each block and while waiting, so the peak is sampled during the download itself.
        long rssBefore = residentKiB();
        long rssPeak = rssBefore;
        QTimer sampler;
        sampler.callOnTimeout([&] { rssPeak = std::max(rssPeak, residentKiB()); });
        sampler.start(20);
        double cpuBefore = threadCpuSeconds();
        QElapsedTimer t;
        t.start();
        bool ok = DownloadFile(socket, address, target, port, observer);
        ourTimes.push_back(t.nsecsElapsed() / 1e9);
        double cpu = threadCpuSeconds() - cpuBefore;
        sampler.stop();
        long rssAfter = residentKiB();
        // The reading at the end counts toward the peak too.
        rssPeak = std::max(rssPeak, rssAfter);
        // Both figures keep the largest growth of any round, measured from that round's own
        // starting size.
        rssGrowth = std::max(rssGrowth, rssAfter - rssBefore);
        rssPeakGrowth = std::max(rssPeakGrowth, rssPeak - rssBefore);
        // Short-circuiting skips cmp when the download failed or an earlier round already broke
        // the match.
        same = same && ok && std::system(("cmp -s '" + served + "' '" + target + "'").c_str()) == 0;
        std::filesystem::remove(target);
        if (!curlFirst)
            curlTimes.push_back(curlSeconds(url, folder + "curl.bin"));
        std::filesystem::remove(folder + "curl.bin");
        // Same bytes both ways, so curl's time over ours is our throughput over curl's: curl 1.2 s
        // against ours 1.0 s gives 1.2, above 1 meaning the downloader was faster.
        ratios.push_back(curlTimes.back() / ourTimes.back());
        std::printf(
            "round %d (%s first): downloader %.3f s (its thread's CPU %.3f s, %ld blocks), curl "
            "%.3f s, ratio %.3f, VmRSS %ld -> %ld KiB (peak %ld)\n",
            round + 1, curlFirst ? "curl" : "downloader", ourTimes.back(), cpu, observer.blocks,
            curlTimes.back(), ratios.back(), rssBefore, rssAfter, rssPeak);
    }
    // Takes a copy to sort; with an even count it picks the upper middle, index 2 of 4.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double ours = median(ourTimes);
    double curl = median(curlTimes);
    std::printf("server: %s; folder: %s\n", nginx ? "nginx on 127.0.0.2:80" : "the test service",
                folder.c_str());
    std::printf("file: %zu MiB; every download complete and identical: %s\n", mib,
                same ? "yes" : "NO");
    std::printf("downloader (median of %d): %.3f s, %.0f MB/s\n", rounds, ours, megabytes / ours);
    std::printf("curl -o    (median of %d): %.3f s, %.0f MB/s\n", rounds, curl, megabytes / curl);
    std::printf("throughput ratio downloader/curl per round: median %.3f, least %.3f, greatest "
                "%.3f\n",
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("VmRSS growth during a download: at most %ld KiB at its end, %ld KiB at its peak\n",
                rssGrowth, rssPeakGrowth);
    return same ? 0 : 1;
}
