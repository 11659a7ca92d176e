// The recovery at start-up of an installation journal of many items, as the updater meets one
// before its window shows: a journal of ITEMS files (a folder in the program folder and one in backup/ per hundred, in a
// program folder made in FOLDER, by default /dev/shm), at the stage where the files were being replaced,
// with a saved description that names them all. Prints the journal's length and how long the
// recovery took (wall clock and processor time).
//   bench_updater_recovery [ITEMS [FOLDER]]
#include "install_journal.h"
#include "installation.h"
#include "publisher_key.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

double cpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t items = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2900000;
    const std::string folder = argc > 2 ? argv[2] : "/dev/shm";
    char pattern[] = "bench_recovery_XXXXXX";
    const std::string root = folder + "/" + pattern;
    std::string made = root;
    if (!::mkdtemp(made.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string app = made + "/";
    fs::create_directories(app + "update");
    fs::create_directories(app + "backup");

    InstallJournal::Record record;
    record.backedUp = true;
    std::string description;
    for (std::size_t i = 0; i < items; ++i) {
        const std::string path = "d" + std::to_string(i / 100) + "/" + std::to_string(i % 100);
        record.items.push_back({path, true, false});
        if (i % 100 == 0) {
            fs::create_directories(app + "d" + std::to_string(i / 100));
            fs::create_directories(app + "backup/d" + std::to_string(i / 100));
        }
        description += "[" + path + "]\r\n";
    }
    std::ofstream(app + "update/update.ini", std::ios::binary) << description;
    try {
        InstallJournal journal(app + "update", record);
        journal.reach(InstallJournal::Stage::Replacement);
    } catch (const std::runtime_error& e) {
        std::printf("%zu items: %s (the longest record is %.1f MiB)\n", items, e.what(),
                    static_cast<double>(InstallJournal::MaxBytes) / (1 << 20));
        fs::remove_all(made);
        return 0;
    }
    const auto journalBytes = fs::file_size(app + "update/" + InstallJournal::FileName);

    const PublisherKey key(std::string(64, '0'));
    const double cpu = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    recoverInstallation(app, key);
    const double wall =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    std::printf("%zu items, journal %.1f MiB, description %.1f MiB: recovery %.0f ms (%.0f ms of "
                "processor time)\n",
                items, static_cast<double>(journalBytes) / (1 << 20),
                static_cast<double>(description.size()) / (1 << 20), wall, cpuMs() - cpu);
    fs::remove_all(made);
    return 0;
}
