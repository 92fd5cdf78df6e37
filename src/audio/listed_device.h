#pragma once
// One device as a listing gives it (THIBASS_RecordDevices::onEnum: name, driver,
// flags; the outputs' listing the same), and the device a name that a user gives
// stands for. Any thread may use its own.

#include <string>
#include <vector>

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

// The device that a user's name for it stands for, in a listing: the one whose server
// name it is, else the one device whose description it is.
struct NameMatch {
    int position = -1;         // in the listing; -1: none, or several (below)
    std::vector<int> sharing;  // the devices whose description it is, when several
};

inline NameMatch matchName(const std::vector<ListedDevice>& listing, const std::string& name) {
    NameMatch match;
    std::vector<int> described;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        if (listing[i].driver == name) {
            match.position = static_cast<int>(i);
            return match;
        }
        if (listing[i].name == name) described.push_back(static_cast<int>(i));
    }
    if (described.size() == 1)
        match.position = described.front();
    else if (described.size() > 1)
        match.sharing = std::move(described);
    return match;
}

}  // namespace kavo
