#pragma once
// The exit statuses of the programs without a window, and the line that follows a
// usage error, in the GNU style: 0 on success, 1 when something could not be done,
// 2 for a wrong command line.

#include <string>
#include <string_view>

namespace kavo::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// "Try 'PROGRAM --help' for more information."
inline std::string usageHint(std::string_view program) {
    return "Try '" + std::string(program) + " --help' for more information.";
}

}  // namespace kavo::cli
