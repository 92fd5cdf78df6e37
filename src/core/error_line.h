#pragma once
// THIErrorLine: writes the value's text as one line on standard error, as the
// program tells what it did on its own (a device back, a capture resumed).
// Any thread may call it; a line is written whole by one call.

#include <cstdio>

#include "core/points.h"

namespace kavo {

class THIErrorLine {
  public:
    void doWrite(TData& value) { std::fprintf(stderr, "%s\n", value.toStr().c_str()); }
};

}  // namespace kavo
