#pragma once
// Which devices KAVO has warned about this run: a device that cannot carry the
// signal is warned about once (per role and name), however often it is opened,
// so that a user who goes on with it is not asked again at every start.
// Not shared between threads: its owner calls it from one thread.

#include <optional>
#include <set>
#include <string>

#include "platform/sound/rate_check.h"

namespace kavo::sound {

class DeviceWarnings {
  public:
    // The warning for `device` the first time it has one; none after that, and
    // none for a device that can carry the signal.
    std::optional<std::string> firstWarning(const DeviceFormat& device);

  private:
    std::set<std::string> warned_;  // "capture:NAME" / "output:NAME"
};

}  // namespace kavo::sound
