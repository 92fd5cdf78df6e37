#pragma once
// THIHub: one input, outputs 1..n raised in order, each with its own copy.

#include <vector>

#include "core/points.h"

namespace kavo {

class THIHub {
  public:
    explicit THIHub(int outputs) : outputs_(static_cast<std::size_t>(outputs)) {}

    void doEvent(TData& value) const {
        for (const Event& out : outputs_) out.raise(value);
    }
    // Outputs are numbered from 1.
    Event& onEvent(int number) { return outputs_.at(static_cast<std::size_t>(number - 1)); }
    int outputCount() const noexcept { return static_cast<int>(outputs_.size()); }

  private:
    std::vector<Event> outputs_;
};

}  // namespace kavo
