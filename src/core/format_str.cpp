/*
 * Fills the places %1 to %9 of a mask with the texts of the data inputs, in one pass that does not
 * scan inserted text again.
 */
#include "core/format_str.h"

namespace kavo {

std::string fillTemplate(const std::string& mask, const std::vector<std::string>& values) {
    std::string out;
    out.reserve(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '%' && i + 1 < mask.size() && mask[i + 1] >= '1' && mask[i + 1] <= '9') {
            const std::size_t k = static_cast<std::size_t>(mask[i + 1] - '1');
            // "%3" gives index 2; with only two values it stays in the output as written. One
            // digit is read, so "%12" is the first value followed by "2".
            if (k < values.size()) {
                out += values[k];
                ++i;
                continue;
            }
        }
        out += mask[i];
    }
    return out;
}

void THIFormatStr::doString(TData& value) {
    std::vector<std::string> texts;
    texts.reserve(inputs_.size());
    for (const DataInput& in : inputs_) texts.push_back(in.readStr(value));
    onResult.raise(TData(fillTemplate(mask_, texts)));
}

}  // namespace kavo
