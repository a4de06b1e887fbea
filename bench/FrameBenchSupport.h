// What the frame benchmarks (frame-bench, table-bench) share: the counting allocation functions,
// the command line (--driver, --frames, --png) and the report of the frame times.
//
// Include it in exactly one source file of a program: it replaces the global allocation functions.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace FrameBench
{

// Allocations are counted while `countingAllocations` is set.
inline std::atomic<bool> countingAllocations{false};
inline std::atomic<long> allocations{0};

} // namespace FrameBench

// Counting replacements of the global allocation functions (they pair malloc and free, which the
// compiler cannot see through). The address sanitizer brings its own, so its builds count nothing.
#if !defined(__SANITIZE_ADDRESS__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    if (FrameBench::countingAllocations.load(std::memory_order_relaxed))
        FrameBench::allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop
#endif

namespace FrameBench
{

struct SOptions
{
    std::string driver; // as given; each program checks the names it knows
    long frames = -1;   // -1: not given
    std::string png;    // empty: not given
};

// Reads --driver NAME, --frames N (1 to 1000000) and --png FILE into `options` (what is not given
// keeps its value). Returns -1 to go on, else the exit code: 0 after --help (the usage is printed
// on stdout), 2 for a bad command line (the reason and the usage on stderr).
inline int ParseOptions(int argc, char** argv, const char* program, const char* usage, SOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            std::fputs(usage, stdout);
            return 0;
        }
        if (argument != "--driver" && argument != "--frames" && argument != "--png")
        {
            std::fprintf(stderr, "%s: unknown option %s\n%s", program, argument.c_str(), usage);
            return 2;
        }
        if (i + 1 >= argc)
        {
            std::fprintf(stderr, "%s: %s needs a value\n%s", program, argument.c_str(), usage);
            return 2;
        }
        std::string value = argv[++i];
        if (argument == "--driver")
            options.driver = value;
        else if (argument == "--png")
            options.png = value;
        else
        {
            char* end = nullptr;
            options.frames = std::strtol(value.c_str(), &end, 10);
            if (!end || *end || options.frames <= 0 || options.frames > 1000000)
            {
                std::fprintf(stderr, "%s: --frames takes a number from 1 to 1000000\n", program);
                return 2;
            }
        }
    }
    return -1;
}

// The value below which `fraction` of the times lie (sorted in place); 0 without times.
inline double Percentile(std::vector<double>& times, double fraction)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1,
                          static_cast<size_t>(static_cast<double>(times.size()) * fraction))];
}

inline double Median(std::vector<double>& times)
{
    return Percentile(times, 0.5);
}

// Prints "median_ms=X p95_ms=Y" for frame times in milliseconds (sorted in place). False, with
// nothing printed, when there is no time.
inline bool PrintFrameTimes(std::vector<double>& times)
{
    if (times.empty())
        return false;
    std::printf("median_ms=%.3f p95_ms=%.3f\n", Median(times), Percentile(times, 0.95));
    return true;
}

} // namespace FrameBench
