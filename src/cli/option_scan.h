#pragma once
// The scan of a command line in the GNU style: "--name=value" or "--name value";
// "--" ends the options; "-" and every argument that does not start with "-" are
// operands. The caller decides what each option means; the messages for the usual
// mistakes are here, one line each without the program's name.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavo::cli {

class OptionScan {
  public:
    struct Item {
        bool operand = false;
        std::string_view text;                     // the operand, or the option's name
        std::optional<std::string_view> attached;  // the value after "="
    };

    // `args` without the program's name; they must outlive the scan.
    explicit OptionScan(std::span<const std::string_view> args) : args_(args) {}

    // The next operand or option; none at the end.
    std::optional<Item> next();
    // The value of `option`: its attached value, else the next argument; none when
    // the line ends first.
    std::optional<std::string_view> value(const Item& option);

  private:
    std::span<const std::string_view> args_;
    std::size_t at_ = 0;
    bool optionsEnded_ = false;
};

std::string unknownOption(std::string_view name);
std::string takesNoValue(std::string_view name);
std::string needsValue(std::string_view name);

}  // namespace kavo::cli
