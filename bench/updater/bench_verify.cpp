// Verifies the publisher's signature of a large file (1024 MiB unless told otherwise) as the
// updater does before it installs it, and runs `sha512sum` on the same file in the same rounds;
// prints the median times, their ratio and the growth of the resident memory's peak during the
// verification. The file is made in FOLDER (by default /dev/shm, so that the disk plays no part).
//   bench_updater_verify [MiB [FOLDER [ROUNDS]]]
#include "publisher_key.h"
#include "release_signing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// A line "Name:   N kB" of /proc/self/status, in KiB; -1 when missing.
long statusKiB(const char* name)
{
    std::ifstream status("/proc/self/status");
    const std::string prefix = std::string(name) + ":";
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::atol(line.c_str() + prefix.size());
    return -1;
}

// Starts the peak (VmHWM) afresh at the present resident size.
bool resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return static_cast<bool>(clear);
}

void makeFile(const std::string& path, std::size_t mib)
{
    std::vector<char> block(std::size_t{1} << 20);
    std::uint32_t x = 1;
    for (char& c : block)
        c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < mib; ++i) {
        // Every block differs from the others.
        std::copy_n(reinterpret_cast<const char*>(&i), sizeof i, block.begin());
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double sha512sumSeconds(const std::string& path)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::string program = "sha512sum";
    std::string file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sha512sum", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        throw std::runtime_error("sha512sum did not run");
    return seconds(Clock::now() - start);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
    const std::string folder = argc > 2 ? argv[2] : "/dev/shm";
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    struct statvfs fs
    {
    };
    if (mib == 0 || rounds < 1 || statvfs(folder.c_str(), &fs) != 0) {
        std::fprintf(stderr, "usage: bench_updater_verify [MiB [FOLDER [ROUNDS]]]\n");
        return 2;
    }
    const unsigned long long needed = (static_cast<unsigned long long>(mib) + 64) << 20;
    if (static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < needed) {
        std::fprintf(stderr, "%s has less than %llu MiB free\n", folder.c_str(), needed >> 20);
        return 2;
    }

    const std::string path = folder + "/bench_updater_verify." + std::to_string(getpid());
    try {
        makeFile(path, mib);
        const std::uint64_t size = static_cast<std::uint64_t>(mib) << 20;
        const std::string date = "15/12/26 21:30:00";
        const PublisherKeyPair pair = PublisherKeyPair::generate();
        const std::string signature = signEntryFile(pair, "data.bin", date, size, path);
        const PublisherKey key(pair.publicKeyHex());

        std::vector<double> verifyTimes, sumTimes;
        long worstGrowth = 0;
        const bool peakReset = resetPeak();
        for (int round = 0; round < rounds; ++round) {
            resetPeak();
            const long before = statusKiB("VmRSS");
            const long peakBefore = statusKiB("VmHWM");
            const auto start = Clock::now();
            const bool verified = key.verifies("data.bin", date, size, signature, path);
            verifyTimes.push_back(seconds(Clock::now() - start));
            // Without the reset, the peak of the rounds before (and of the signing) stands.
            const long growth = statusKiB("VmHWM") - (peakReset ? before : peakBefore);
            worstGrowth = std::max(worstGrowth, growth);
            if (!verified)
                throw std::runtime_error("the signature did not verify");
            sumTimes.push_back(sha512sumSeconds(path));
            std::printf("round %d: verify %.3f s, sha512sum %.3f s, peak growth %ld KiB\n",
                        round + 1, verifyTimes.back(), sumTimes.back(), growth);
        }
        const double verify = median(verifyTimes);
        const double sum = median(sumTimes);
        std::printf("file: %zu MiB in %s, %d rounds\n", mib, folder.c_str(), rounds);
        std::printf("verify: median %.3f s (%.0f MiB/s)\n", verify, mib / verify);
        std::printf("sha512sum: median %.3f s (%.0f MiB/s)\n", sum, mib / sum);
        std::printf("ratio verify / sha512sum: %.2f\n", verify / sum);
        std::printf("resident peak growth while verifying: %ld KiB (largest of the rounds%s)\n",
                    worstGrowth, peakReset ? "" : ", peak not resettable here");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ::unlink(path.c_str());
        return 1;
    }
    ::unlink(path.c_str());
    return 0;
}
