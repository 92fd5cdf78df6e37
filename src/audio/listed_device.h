#pragma once
// One recording device as a listing gives it (THIBASS_RecordDevices::onEnum: name,
// driver, flags). Any thread may use its own.

#include <string>

#include "core/tdata.h"

namespace kavo {

struct ListedDevice {
    std::string name;    // the description the user sees
    std::string driver;  // the server's name for it: what stays when it comes back

    static ListedDevice from(const TData& listed) {
        TData items = listed;
        ListedDevice device;
        device.name = items.takeFirst().toStr();
        device.driver = items.takeFirst().toStr();
        return device;
    }
};

}  // namespace kavo
