#pragma once
// THIEventFromData: the sample bridge. A pull of Data first raises onEvent, whose
// chain is expected to call doData, and then hands back a copy of the stored value.
// The stored value is written and read only inside such a pull, on the pulling thread.

#include "core/points.h"

namespace kavo {

class THIEventFromData {
  public:
    void doData(TData& value) { stored_ = value; }

    // The puller's value is empty, so onEvent gets a fresh empty value.
    void getData(TData& result) {
        onEvent.raise();
        result = stored_;
    }

    Event onEvent;

  private:
    TData stored_;
};

}  // namespace kavo
