/*
 * Walks a view over a local copy of the text; index_ advances only after onEnum returns, so a
 * handler reads the number of its own part.
 */
#include "core/str_enum.h"

namespace kavo {

void THIStr_Enum::doEnum(TData& value) {
    const std::string text = String.readStr(value);
    std::string_view rest = text;
    index_ = firstIndex_;
    while (!rest.empty()) {
        // An empty delimiter makes the whole text one part.
        const std::size_t cut = delimiter_.empty() ? std::string_view::npos : rest.find(delimiter_);
        std::string_view part = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view()
                                             : rest.substr(cut + delimiter_.size());
        onEnum.raise(TData(part));
        ++index_;
    }
    onEndEnum.raise();
}

}  // namespace kavo
