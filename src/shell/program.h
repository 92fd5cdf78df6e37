#pragma once
// Program entry: the information switch or a normal run. Window thread only.

#include <string>
#include <vector>

namespace kavo {

// True when the first argument, with surrounding double quotes removed, is "/ih".
bool isInfoSwitch(const std::vector<std::string>& arguments);

// Runs the program on an existing QApplication; returns the exit code (always 0).
int runProgram(const std::vector<std::string>& arguments);

}  // namespace kavo
