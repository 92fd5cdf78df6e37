#pragma once
// THIStr_Enum: cuts a text at a delimiter and hands out the parts one by one.

#include <string>

#include "core/points.h"

namespace kavo {

class THIStr_Enum {
  public:
    THIStr_Enum(std::string delimiter, std::int32_t firstIndex)
        : delimiter_(std::move(delimiter)), firstIndex_(firstIndex) {}

    // Pulls String, raises onEnum once per part (Index counts the parts from
    // firstIndex), then onEndEnum. A delimiter at the very end yields no empty part;
    // two delimiters in a row yield one.
    void doEnum(TData& value);
    // Data output Index: the number of the part being handed out.
    void getIndex(TData& result) const { result = TData(index_); }

    DataInput String;
    Event onEnum;
    Event onEndEnum;

  private:
    std::string delimiter_;
    std::int32_t firstIndex_;
    std::int32_t index_ = 0;
};

}  // namespace kavo
