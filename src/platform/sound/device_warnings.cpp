/*
 * Passes on formatWarning's text only for a key not seen before.
 */
#include "platform/sound/device_warnings.h"

namespace kavo::sound {

std::optional<std::string> DeviceWarnings::firstWarning(const DeviceFormat& device) {
    const std::string key =
        (device.role == DeviceRole::Capture ? "capture:" : "output:") + device.name;
    auto warning = formatWarning(device);
    // The key is stored only with a warning, so a device that passes now can still warn later.
    if (!warning || !warned_.insert(key).second) return std::nullopt;
    return warning;
}

}  // namespace kavo::sound
