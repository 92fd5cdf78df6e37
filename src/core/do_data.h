#pragma once
// THIDoData: raises onEventData with its Data value, whatever value came in.

#include "core/points.h"

namespace kavo {

class THIDoData {
  public:
    explicit THIDoData(TData data) : setting_(std::move(data)) {}

    void doData(TData& value) {
        TData none;
        (void)value;
        onEventData.raise(Data.readData(none, setting_));
    }

    DataInput Data;
    Event onEventData;

  private:
    TData setting_;
};

}  // namespace kavo
