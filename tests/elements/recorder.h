#pragma once
// A component that records every value its input receives, for the element tests.

#include <functional>
#include <vector>

#include "core/points.h"

namespace kavo::testing_support {

struct Recorder {
    std::vector<TData> values;
    std::function<void(const TData&)> onValue;  // runs inside the call, for checks at that moment
    void doRecord(TData& value) {
        values.push_back(value);
        if (onValue) onValue(value);
    }
    InputRef link() { return input<&Recorder::doRecord>(*this); }
};

}  // namespace kavo::testing_support
