#pragma once
// CaptureResume: puts the capture back on the device the user picked when that device
// comes back after a loss (a USB cable pulled and pushed in again, a server that
// restarted), with the same input, as the user's own pick would.
//
// It follows the recording panel: every listing of the devices (doListingStart, one
// doListed per device with the lister's items name, driver, flags, doListingEnd), the
// user's picks (doPickDevice with the position in the latest listing, doPickInput),
// the capture's start (doStarted) and its loss (doLost). After a loss, the device must
// first be missing from a listing and then appear again under the same server name;
// a pick of the user's in the meantime ends the wait. Then, at the end of that
// listing, it writes one line on standard error, raises onBack (the device's name:
// the loss box closes) and picks as the user did: onPickDevice (the device's position
// in this listing), then onPickInput (the input's position).
// Window thread only.

#include <string>
#include <vector>

#include "core/points.h"

namespace kavo {

class CaptureResume {
  public:
    void doListingStart(TData& value);
    void doListed(TData& value);
    void doListingEnd(TData& value);
    void doPickDevice(TData& value);
    void doPickInput(TData& value);
    void doStarted(TData& value);
    void doLost(TData& value);

    Event onBack;
    Event onPickDevice;
    Event onPickInput;

  private:
    struct Device {
        std::string name;
        std::string driver;  // the server's name for it: what stays when it comes back
    };
    enum class State {
        Idle,       // nothing to resume
        Capturing,  // the capture runs on `started_`
        Lost,       // it was lost; the device has not been missing from a listing yet
        Gone,       // the device was missing from a listing: its return resumes
    };

    // The position of `driver` in the latest listing, or -1.
    int positionOf(const std::string& driver) const;

    std::vector<Device> listing_;
    Device picked_;
    int pickedInput_ = -1;
    Device started_;
    int startedInput_ = -1;
    State state_ = State::Idle;
};

}  // namespace kavo
