#pragma once

#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <functional>

// Shared by the record-set benchmarks: best-of-n timing and one line per ratio.
namespace bench {

inline bool smoke(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            return true;
    }
    return false;
}

/** The fastest of `runs` runs of f, in seconds; `setup` runs untimed before each. */
inline double best(int runs, const std::function<void()> &f,
                   const std::function<void()> &setup = {})
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        QElapsedTimer t;
        t.start();
        f();
        best = std::min(best, double(t.nsecsElapsed()) / 1e9);
    }
    return best;
}

/** Prints "name: ratio (goal <= x)" and whether the goal is met; returns true when it is. */
inline bool report(const char *name, double ratio, double goal, bool atMost)
{
    const bool met = atMost ? ratio <= goal : ratio >= goal;
    std::printf("%-62s %8.2f  (goal %s %.1f)  %s\n", name, ratio, atMost ? "<=" : ">=", goal,
                met ? "met" : "NOT MET");
    return met;
}

} // namespace bench
