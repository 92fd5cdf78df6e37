#pragma once
// A recording that cannot begin: the what() is one line for the user, naming the folder
// or file and the reason.

#include <stdexcept>

namespace kavo::record {

struct RecordError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace kavo::record
