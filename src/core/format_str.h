#pragma once
// THIFormatStr: fills %1..%n of a template with its data inputs read as text.

#include <string>
#include <vector>

#include "core/points.h"

namespace kavo {

class THIFormatStr {
  public:
    THIFormatStr(int inputs, std::string mask)
        : mask_(std::move(mask)), inputs_(static_cast<std::size_t>(inputs)) {}

    // Pulls Str1..Strn in order and raises onResult with the filled template.
    void doString(TData& value);
    // Data input Str<number>, numbered from 1.
    DataInput& Str(int number) { return inputs_.at(static_cast<std::size_t>(number - 1)); }

    Event onResult;

  private:
    std::string mask_;
    std::vector<DataInput> inputs_;
};

// Replaces each "%k" (k = 1..9, k within the values) in one pass, so that a
// substituted value is never scanned again.
std::string fillTemplate(const std::string& mask, const std::vector<std::string>& values);

}  // namespace kavo
