#pragma once
// THIIndexToChanel: routes the incoming value to the output named by Index.

#include <vector>

#include "core/points.h"

namespace kavo {

class THIIndexToChanel {
  public:
    explicit THIIndexToChanel(int outputs) : outputs_(static_cast<std::size_t>(outputs)) {}

    void doEvent(TData& value) {
        const std::int32_t index = Index.readInt(value);
        TData routed = Data.readData(value);
        if (index >= 0 && static_cast<std::size_t>(index) < outputs_.size())
            outputs_[static_cast<std::size_t>(index)].raise(std::move(routed));
    }
    // Outputs are numbered from 0.
    Event& onEvent(int index) { return outputs_.at(static_cast<std::size_t>(index)); }

    DataInput Index;
    DataInput Data;

  private:
    std::vector<Event> outputs_;
};

}  // namespace kavo
