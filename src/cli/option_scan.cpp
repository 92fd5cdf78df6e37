/*
 * Walks the arguments once, left to right, with next() and value() sharing the position at_, so an
 * option's value has to be fetched before the next call of next().
 */
#include "cli/option_scan.h"

namespace kavo::cli {

std::optional<OptionScan::Item> OptionScan::next() {
    while (at_ < args_.size()) {
        const std::string_view arg = args_[at_++];
        // A lone "-" counts as an operand, as does everything after "--".
        if (optionsEnded_ || arg == "-" || !arg.starts_with("-")) return Item{true, arg, {}};
        if (arg == "--") {
            optionsEnded_ = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        // Without "=", substr(0, npos) keeps the whole argument.
        Item option{false, arg.substr(0, equals), {}};
        if (equals != std::string_view::npos) option.attached = arg.substr(equals + 1);
        return option;
    }
    return std::nullopt;
}

std::optional<std::string_view> OptionScan::value(const Item& option) {
    if (option.attached) return option.attached;
    // Takes the next argument even if it starts with a dash.
    if (at_ < args_.size()) return args_[at_++];
    return std::nullopt;
}

std::string unknownOption(std::string_view name) {
    return "unknown option '" + std::string(name) + "'";
}

std::string takesNoValue(std::string_view name) {
    return "option '" + std::string(name) + "' takes no value";
}

std::string needsValue(std::string_view name) {
    return "option '" + std::string(name) + "' needs a value";
}

}  // namespace kavo::cli
