// The code page 936 conversions on texts of one shape each, MiB of input (4 unless told
// otherwise) per round: Chinese that converts whole, and texts where every character or byte is
// one the conversion cannot take (characters GBK lacks, bytes that are not GBK or not UTF-8).
// Prints the median time per MiB of input over the rounds and its ratio to the same direction's
// Chinese text (the first of each group).
//   bench_codepage [MiB [ROUNDS]]
#include "codepage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The median milliseconds of rounds runs of work, after one that is not counted (the converters'
// first use loads their tables, and the first allocations touch new memory).
double medianMs(int rounds, const std::function<void()>& work)
{
    work();
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// text repeated up to bytes bytes of UTF-8 (whole repetitions only).
std::string repeatedUtf8(const std::string& unit, std::size_t bytes)
{
    std::string out;
    out.reserve(bytes);
    while (out.size() + unit.size() <= bytes)
        out += unit;
    return out;
}

struct Shape
{
    const char* name;
    std::string input; // UTF-8 for the encoders, code page 936 bytes for the decoder
};

} // namespace

int main(int argc, char** argv)
{
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::size_t bytes = mib << 20;

    std::printf("%-52s %10s %8s\n", "shape", "ms/MiB", "ratio");
    const auto report = [&](const char* name, std::size_t inputBytes, double ms, double base) {
        const double perMiB = ms / (static_cast<double>(inputBytes) / (1 << 20));
        std::printf("%-52s %10.2f %8.2f\n", name, perMiB, base > 0 ? perMiB / base : 1.0);
        return perMiB;
    };

    // Text to code page 936 (the controls' texts, a QString).
    const Shape encoded[] = {
        {"to cp936: Chinese (normal path)", repeatedUtf8("中文升级", bytes)},
        {"to cp936: ASCII (normal path)", repeatedUtf8("plain text ", bytes)},
        {"to cp936: emoji (outside the BMP)", repeatedUtf8("\xF0\x9F\x98\x80", bytes)},
        {"to cp936: Thai (BMP, GBK lacks it)", repeatedUtf8("ก", bytes)},
        {"to cp936: U+FFFD (what invalid UTF-8 becomes)", repeatedUtf8("\xEF\xBF\xBD", bytes)},
        {"to cp936: one emoji per 100 Chinese", repeatedUtf8(repeatedUtf8("中", 300) + "😀", bytes)},
    };
    double base = 0;
    for (const Shape& shape : encoded) {
        const QString text = QString::fromUtf8(shape.input.data(), qsizetype(shape.input.size()));
        const double ms = medianMs(rounds, [&] { (void)toCp936(text); });
        const double perMiB = report(shape.name, shape.input.size(), ms, base);
        if (base == 0)
            base = perMiB;
    }

    // Bytes in a named character set to code page 936 (the locale's texts).
    const Shape fromUtf8[] = {
        {"UTF-8 bytes to cp936: Chinese (normal path)", repeatedUtf8("中文升级", bytes)},
        {"UTF-8 bytes to cp936: ASCII (normal path)", repeatedUtf8("plain text ", bytes)},
        {"UTF-8 bytes to cp936: bytes not UTF-8 (0xFF)", std::string(bytes, '\xFF')},
        {"UTF-8 bytes to cp936: emoji", repeatedUtf8("\xF0\x9F\x98\x80", bytes)},
    };
    base = 0;
    for (const Shape& shape : fromUtf8) {
        const double ms = medianMs(rounds, [&] { (void)toCp936(shape.input, "UTF-8"); });
        const double perMiB = report(shape.name, shape.input.size(), ms, base);
        if (base == 0)
            base = perMiB;
    }

    // Code page 936 to text.
    const Shape decoded[] = {
        {"from cp936: Chinese (normal path)", repeatedUtf8("\xD6\xD0\xCE\xC4", bytes)},
        {"from cp936: ASCII (normal path)", repeatedUtf8("plain text ", bytes)},
        {"from cp936: bytes not GBK (0xFF)", std::string(bytes, '\xFF')},
        {"from cp936: lead bytes before blanks", repeatedUtf8("\x81\x20", bytes)},
        {"from cp936: Chinese, each character after a 0xFF", repeatedUtf8("\xD6\xD0\xFF", bytes)},
        {"from cp936: byte pairs that are no character", repeatedUtf8("\xA2\xA0", bytes)},
    };
    base = 0;
    for (const Shape& shape : decoded) {
        const double ms = medianMs(rounds, [&] { (void)fromCp936(shape.input); });
        const double perMiB = report(shape.name, shape.input.size(), ms, base);
        if (base == 0)
            base = perMiB;
    }
    return 0;
}
