#pragma once
// One translation from INPUT to OUTPUT, as the command line asks: checks the output's
// type and place, opens the input, loads the choices, runs every frame through the
// scheme and puts the output in place. Reports a failure as one line on standard
// error and returns the exit status.

#include "translate/command_line.h"

namespace kavo::translate {

int runTranslation(const TranslateOptions& options);

}  // namespace kavo::translate
