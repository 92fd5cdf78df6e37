/*
 * Walks the device numbers upward and ends at the first one the library refuses, so with no device
 * onEnum is never raised.
 */
#include "elements/bass_record_devices.h"

#include <cstdint>

namespace kavo {

void THIBASS_RecordDevices::doEnum(TData&) {
    for (std::uint32_t device = 0;; ++device) {
        sound::DeviceInfo info;
        if (!sound_.recordGetDeviceInfo(device, info)) break;
        TData listed(info.name);
        listed.addItem(TData(info.driver));
        listed.addItem(TData(static_cast<std::int32_t>(info.flags)));
        onEnum.raise(std::move(listed));
    }
}

}  // namespace kavo
