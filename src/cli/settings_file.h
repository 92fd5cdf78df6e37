#pragma once
// Whether a settings file named on a command line can be read: it must be there,
// readable and a regular file. What it holds is read by the settings element's own
// rules, as the window reads KAVO.ini.

#include <optional>
#include <string>

namespace kavo::cli {

// One line for the user ("FILE: reason") when `name` cannot be read as a settings
// file; none when it can.
std::optional<std::string> settingsFileProblem(const std::string& name);

}  // namespace kavo::cli
