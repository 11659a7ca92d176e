// Reads update descriptions of just under the 4 MiB that the updater fetches at most, one shape
// each, as the updater reads them (readUpdateEntries: the settings reader's parse and each
// entry's datetime, size and signature), and prints the median time of the rounds, the number of
// entries and the speed. The shapes are what a hostile or a careless server may serve: one
// section whose name repeats after many keys, distinct sections, names that fold alike, long
// shared prefixes, one long line, double-byte characters.
//   bench_updater_description [ROUNDS [FOLDER [SHAPE]]]   (only the shapes whose name holds SHAPE)
#include "update_entry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The process's processor time in milliseconds: on a busy machine it shows the reading's own cost
// where the wall clock also counts the other programs' turns.
double cpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

constexpr std::size_t limit = (std::size_t{4} << 20) - 1;

// head, then body(i) for i = 0, 1, ... as long as the text stays within the limit.
std::string filled(const std::string& head, const std::function<std::string(std::size_t)>& body)
{
    std::string text = head;
    for (std::size_t i = 0;; ++i) {
        const std::string next = body(i);
        if (text.size() + next.size() > limit)
            return text;
        text += next;
    }
}

// Half the limit of the keys "k=1" under "[a]", the other half "[a]" again and again.
std::string repeatedAfterKeys(const std::string& repeat)
{
    std::string text = "[a]\r\n";
    while (text.size() + 5 <= limit / 2)
        text += "k=1\r\n";
    while (text.size() + repeat.size() <= limit)
        text += repeat;
    return text;
}

struct Shape
{
    const char* name;
    std::string text;
};

std::vector<Shape> shapes()
{
    const std::string signature(128, 'a');
    const std::string entryKeys =
        "datetime=2026-03-10 10:20:32\r\nsize=12345\r\nsignature=" + signature + "\r\n";
    const std::string prefix(1000, 'p');
    std::string gbkName;
    for (int i = 0; i < 50; ++i)
        gbkName += "\xD6\xD0\x95\x5C";
    return {
        {"[a] + K x k=1 + K x [a]", repeatedAfterKeys("[a]\r\n")},
        {"[a] + K x k=1 + K x [A] (case folds alike)", repeatedAfterKeys("[A]\r\n")},
        {"[a] + K x k=1 + K x ([a], datetime=)", repeatedAfterKeys("[a]\r\ndatetime=x\r\n")},
        {"distinct sections with their keys (a release)",
         filled("", [&](std::size_t i) { return "[f" + std::to_string(i) + "]\r\n" + entryKeys; })},
        {"distinct empty sections",
         filled("", [](std::size_t i) { return "[f" + std::to_string(i) + "]\r\n"; })},
        {"K x [a]", filled("", [](std::size_t) { return std::string("[a]\r\n"); })},
        {"[a] with its keys + K x [a]",
         filled("[a]\r\n" + entryKeys, [](std::size_t) { return std::string("[a]\r\n"); })},
        {"distinct sections, 1000 bytes of shared prefix",
         filled("", [&](std::size_t i) { return "[" + prefix + std::to_string(i) + "]\r\n"; })},
        {"[a] + K x datetime=x (first match wins)",
         filled("[a]\r\n", [](std::size_t) { return std::string("datetime=x\r\n"); })},
        {"one line: [ and 4 MiB of name", "[" + std::string(limit - 1, 'n')},
        {"one key of 4 MiB", "[a]\r\ndatetime=" + std::string(limit - 14, 'v')},
        {"double-byte names, repeated",
         filled("", [&](std::size_t) { return "[" + gbkName + "]\r\nsize=1\r\n"; })},
        {"blank lines and comments",
         filled("[a]\r\n", [](std::size_t i) { return i % 2 ? std::string(";c\r\n") : "\r\n"; })},
    };
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string folder = argc > 2 ? argv[2] : "/dev/shm";
    const std::string only = argc > 3 ? argv[3] : "";
    const std::string path = folder + "/bench_description_" + std::to_string(::getpid()) + ".htm";

    std::printf("%-50s %9s %9s %9s %9s\n", "shape (just under 4 MiB)", "entries", "ms", "cpu ms",
                "MiB/s");
    for (const Shape& shape : shapes()) {
        if (std::string(shape.name).find(only) == std::string::npos)
            continue;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out << shape.text;
        }
        std::vector<double> times;
        std::vector<double> cpuTimes;
        std::size_t entries = 0;
        for (int i = 0; i < rounds; ++i) {
            const auto start = Clock::now();
            const double cpuStart = cpuMs();
            // The entries stay while the updater runs: their release is no part of the reading.
            const std::vector<UpdateEntry> read = readUpdateEntries(path);
            cpuTimes.push_back(cpuMs() - cpuStart);
            times.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            entries = read.size();
        }
        std::sort(times.begin(), times.end());
        std::sort(cpuTimes.begin(), cpuTimes.end());
        const double ms = times[times.size() / 2];
        std::printf("%-50s %9zu %9.1f %9.1f %9.1f\n", shape.name, entries, ms,
                    cpuTimes[cpuTimes.size() / 2],
                    static_cast<double>(shape.text.size()) / (1 << 20) / (ms / 1000));
    }
    std::remove(path.c_str());
    return 0;
}
