#pragma once
// Small components for the core tests: a data output with a fixed value, and an
// input operation that records what reaches it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/link_dispatch.h"
#include "core/points.h"

namespace kavo::test {

// Data output `Value`: hands out a copy of `value` and counts the pulls.
struct Source {
    explicit Source(TData v = TData()) : value(std::move(v)) {}
    void getValue(TData& result) {
        ++pulls;
        result = value;
    }
    TData value;
    int pulls = 0;
};

// Input operation `doValue`: keeps every value and index it is called with, and
// then overwrites the value it was handed, so that tests see whether callers share it.
struct Recorder {
    void doValue(TData& v, std::uint16_t index) {
        values.push_back(v);
        indices.push_back(index);
        v = TData("changed by recorder");
    }
    std::vector<TData> values;
    std::vector<std::uint16_t> indices;
};

// Switches the link dispatch on for the life of a test.
class DispatchOn {
  public:
    DispatchOn() { link_dispatch::set(true); }
    ~DispatchOn() { link_dispatch::set(false); }
    DispatchOn(const DispatchOn&) = delete;
    DispatchOn& operator=(const DispatchOn&) = delete;
};

}  // namespace kavo::test
