#pragma once
// CPU time and wake-ups of every thread of a process (this one, or another by its
// id), from /proc/PID/task.
//
// A snapshot holds, per thread id, its name, the CPU time it has used (nanoseconds,
// from schedstat; from the tick counts of stat when schedstat is missing) and the
// number of times it went to sleep of its own accord (voluntary context switches:
// each one is a wait that something had to end with a wake-up).

#include <dirent.h>

#include <unistd.h>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace kavo::bench {

struct ThreadTime {
    std::string name;
    std::uint64_t cpuNs = 0;
    std::uint64_t sleeps = 0;
};

using ThreadTimes = std::map<int, ThreadTime>;

namespace detail {

inline std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

inline std::uint64_t cpuNs(const std::string& task) {
    std::istringstream schedstat(firstLine(task + "/schedstat"));
    std::uint64_t ns = 0;
    if (schedstat >> ns) return ns;
    // stat: the fields after the name in parentheses; utime and stime are 14 and 15.
    const std::string stat = firstLine(task + "/stat");
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::string field;
    std::uint64_t ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i >= 14) ticks += std::stoull(field);
    return ticks * 1'000'000'000ULL / static_cast<std::uint64_t>(::sysconf(_SC_CLK_TCK));
}

inline std::uint64_t voluntarySwitches(const std::string& task) {
    std::ifstream status(task + "/status");
    std::string line;
    const std::string key = "voluntary_ctxt_switches:";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
    return 0;
}

}  // namespace detail

// Every thread of the process `pid` ("self": this one).
inline ThreadTimes threadTimes(const std::string& pid = "self") {
    ThreadTimes times;
    const std::string tasks = "/proc/" + pid + "/task";
    DIR* dir = ::opendir(tasks.c_str());
    if (!dir) return times;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        ThreadTime t;
        t.name = detail::firstLine(task + "/comm");
        t.cpuNs = detail::cpuNs(task);
        t.sleeps = detail::voluntarySwitches(task);
        times[std::stoi(entry->d_name)] = t;
    }
    ::closedir(dir);
    return times;
}

}  // namespace kavo::bench
