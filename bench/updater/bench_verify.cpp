// Verifies the publisher's signature of a large file (1024 MiB unless told otherwise) as the
// updater does before it installs it, and runs `sha512sum` on the same file in the same rounds;
// prints the median times, their ratio and the growth of the resident memory's peak during the
// verification. The file is made in FOLDER (by default /dev/shm, so that the disk plays no part).
// Each verification runs in a fresh process of this program, as the updater's would, so that
// nothing the making and the signing of the file left in the heap hides what it needs.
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

// The verification in this process: "1" when the file verified, its seconds and the growth of
// the resident memory's peak over the resident size before it, in KiB.
int verifyHere(char** argv)
{
    const std::string path = argv[2], date = argv[3], signature = argv[5];
    const std::uint64_t size = std::strtoull(argv[4], nullptr, 10);
    const PublisherKey key(argv[6]);
    const long before = statusKiB("VmRSS");
    const auto start = Clock::now();
    const bool verified = key.verifies("data.bin", date, size, signature, path);
    const double took = seconds(Clock::now() - start);
    std::printf("%d %.6f %ld\n", verified ? 1 : 0, took, statusKiB("VmHWM") - before);
    return 0;
}

struct Verification
{
    double seconds = 0;
    long peakGrowthKiB = 0;
};

Verification verifyInAFreshProcess(const std::string& path, const std::string& date,
                                   std::uint64_t size, const std::string& signature,
                                   const std::string& key)
{
    char self[4096];
    const auto n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find this program");
    self[n] = '\0';
    const std::string command = std::string("'") + self + "' --verify '" + path + "' '" + date +
                                "' " + std::to_string(size) + " " + signature + " " + key;
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        throw std::runtime_error("cannot run " + command);
    int verified = 0;
    Verification v;
    const int read = std::fscanf(out, "%d %lf %ld", &verified, &v.seconds, &v.peakGrowthKiB);
    if (::pclose(out) != 0 || read != 3 || verified != 1)
        throw std::runtime_error("the signature did not verify");
    return v;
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
    if (argc == 7 && std::string(argv[1]) == "--verify")
        return verifyHere(argv);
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

        std::vector<double> verifyTimes, sumTimes;
        long worstGrowth = 0;
        for (int round = 0; round < rounds; ++round) {
            const Verification v =
                verifyInAFreshProcess(path, date, size, signature, pair.publicKeyHex());
            verifyTimes.push_back(v.seconds);
            worstGrowth = std::max(worstGrowth, v.peakGrowthKiB);
            sumTimes.push_back(sha512sumSeconds(path));
            std::printf("round %d: verify %.3f s, sha512sum %.3f s, peak growth %ld KiB\n",
                        round + 1, verifyTimes.back(), sumTimes.back(), v.peakGrowthKiB);
        }
        const double verify = median(verifyTimes);
        const double sum = median(sumTimes);
        std::printf("file: %zu MiB in %s, %d rounds\n", mib, folder.c_str(), rounds);
        std::printf("verify: median %.3f s (%.0f MiB/s)\n", verify, mib / verify);
        std::printf("sha512sum: median %.3f s (%.0f MiB/s)\n", sum, mib / sum);
        std::printf("ratio verify / sha512sum: %.2f\n", verify / sum);
        std::printf("resident peak growth while verifying: %ld KiB (largest of the rounds)\n",
                    worstGrowth);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        ::unlink(path.c_str());
        return 1;
    }
    ::unlink(path.c_str());
    return 0;
}
