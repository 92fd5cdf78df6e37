#pragma once
// The program without a window, run: the scheme on the PulseAudio sound library,
// the main loop with its signals (SIGTERM and SIGINT end it, SIGHUP reads the
// settings file again) and its ticks (the status line, the server asked again).
// Main thread.

#include "headless/command_line.h"

namespace kavo::headless {

// Runs until SIGTERM or SIGINT (status 0) or until the program cannot go on (its
// status); the lines go to standard error.
int runHeadless(const Options& options);

}  // namespace kavo::headless
