#pragma once
// THIMemory: keeps one value and hands out copies of it.

#include "core/points.h"

namespace kavo {

class THIMemory {
  public:
    explicit THIMemory(TData initial = TData()) : value_(std::move(initial)) {}

    // Stores the value and raises onData with it.
    void doValue(TData& value) {
        value_ = value;
        onData.raise(value_);
    }
    // Data output Value.
    void getValue(TData& result) const { result = value_; }

    Event onData;

  private:
    TData value_;
};

}  // namespace kavo
