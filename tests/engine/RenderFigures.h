#pragma once
// Figures the timing tests, the soak and the benchmarks report: the process's
// resident memory, and the times of logged render calls with the calls that a
// stall of the control thread overlapped set apart (a machine that paused its
// processors says nothing of the render).
//
// Threads: whichever thread asks; the call log and the control thread must
// have stopped changing (the control thread stopped).
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

#include "ControlThread.h"

namespace morvane::test {

// Resident memory of the process in MiB (/proc/self/status VmRSS); 0 when unknown.
inline double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            double kib = 0.0;
            status >> kib;
            return kib / 1024.0;
        }
        std::getline(status, key);
    }
    return 0.0;
}

// The render calls of a measured stretch, in microseconds.
struct CallTimes {
    std::size_t measured = 0;  // calls within the stretch
    std::size_t clean = 0;     // of those, the calls that no stall overlapped
    double worstUs = 0.0;      // longest call
    double worstCleanUs = 0.0;
    double cleanUs = 0.0;            // the stall-free calls' sum
    std::vector<double> cleanTimes;  // each stall-free call, in log order

    double meanCleanUs() const { return clean ? cleanUs / static_cast<double>(clean) : 0.0; }
};

// The calls of `calls` that lie within [from, to], judged against `control`'s stalls.
inline CallTimes callTimes(const std::vector<RenderCall>& calls, SteadyNs from, SteadyNs to,
                           const ControlThread& control) {
    CallTimes t;
    t.cleanTimes.reserve(calls.size());
    for (const RenderCall& c : calls) {
        if (c.begin < from || c.end > to)
            continue;
        const double us = 1e-3 * static_cast<double>(c.end - c.begin);
        ++t.measured;
        t.worstUs = std::max(t.worstUs, us);
        if (control.overlaps(c.begin, c.end))
            continue;
        ++t.clean;
        t.cleanUs += us;
        t.cleanTimes.push_back(us);
        t.worstCleanUs = std::max(t.worstCleanUs, us);
    }
    return t;
}

}  // namespace morvane::test
