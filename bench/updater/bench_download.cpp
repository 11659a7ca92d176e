// Downloads a large file (512 MiB unless told otherwise) from the local test service with the
// updater's downloader, handling the event loop's pending events after every block as the wizard
// does, and with `curl -o` from the same server in the same run; prints both throughputs, their
// ratio and the growth of the updater's resident memory.
#include "download_observer.h"
#include "download_socket.h"
#include "downloader.h"
#include "test_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

double threadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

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
    void downloadStarts() override { blocks = 0; }
    bool aborted() override { return false; }
    void progress(std::int32_t, std::int32_t) override
    {
        ++blocks;
        QCoreApplication::processEvents();
    }
    void progressEnds() override {}
    void log(const QString& entry) override { lastLog = entry; }

    long blocks = 0;
    QString lastLog;
};

} // namespace

int main(int argc, char** argv)
{
    std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 512;
    QCoreApplication app(argc, argv);

    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    std::filesystem::create_directory(folder + "update");
    const std::string served = folder + "served.bin";
    makeFile(served, mib);
    const double megabytes = mib * 1048576.0 / 1e6;

    TestService service;
    service.setFile("/big.bin", served);
    ClientSocketConnection socket;
    BenchObserver observer;

    const std::string url = service.url("/big.bin");
    const std::string target = folder + "update/big.bin";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<double> ourTimes, curlTimes;
    long rssGrowth = 0, rssPeakGrowth = 0;
    bool same = true;
    for (int round = 0; round < rounds; ++round) {
        curlTimes.push_back(curlSeconds(url, folder + "curl.bin"));
        std::filesystem::remove(target);

        long rssBefore = residentKiB();
        long rssPeak = rssBefore;
        QTimer sampler;
        sampler.callOnTimeout([&] { rssPeak = std::max(rssPeak, residentKiB()); });
        sampler.start(20);
        double cpuBefore = threadCpuSeconds();
        QElapsedTimer t;
        t.start();
        bool ok =
            DownloadFile(socket, "http://127.0.0.1/big.bin", target, service.port(), observer);
        ourTimes.push_back(t.nsecsElapsed() / 1e9);
        double cpu = threadCpuSeconds() - cpuBefore;
        sampler.stop();
        long rssAfter = residentKiB();
        rssPeak = std::max(rssPeak, rssAfter);
        rssGrowth = std::max(rssGrowth, rssAfter - rssBefore);
        rssPeakGrowth = std::max(rssPeakGrowth, rssPeak - rssBefore);
        same = same && ok && std::system(("cmp -s '" + served + "' '" + target + "'").c_str()) == 0;
        std::printf(
            "round %d: downloader %.3f s (its thread's CPU %.3f s, %ld blocks), curl %.3f s, VmRSS "
            "%ld -> %ld KiB (peak %ld)\n",
            round + 1, ourTimes.back(), cpu, observer.blocks, curlTimes.back(), rssBefore, rssAfter,
            rssPeak);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double ours = median(ourTimes);
    double curl = median(curlTimes);
    std::printf("file: %zu MiB; every download complete and identical: %s\n", mib,
                same ? "yes" : "NO");
    std::printf("downloader (median of %d): %.3f s, %.0f MB/s\n", rounds, ours, megabytes / ours);
    std::printf("curl -o    (median of %d): %.3f s, %.0f MB/s\n", rounds, curl, megabytes / curl);
    std::printf("throughput ratio downloader/curl: %.2f\n", curl / ours);
    std::printf("VmRSS growth during a download: at most %ld KiB at its end, %ld KiB at its peak\n",
                rssGrowth, rssPeakGrowth);
    return same ? 0 : 1;
}
