#pragma once
// CaptureResume: puts the capture back on the device the user picked when that device
// comes back after a loss (a USB cable pulled and pushed in again, a server that
// restarted), with the same input, as the user's own pick would.
//
// It follows the live capture (LiveCapture): every listing of the devices
// (doListingStart, one doListed per device with the lister's items name, driver,
// flags, doListingEnd), the picks (doPickDevice with the position in the latest
// listing, doPickInput), the capture's start (doStarted) and its loss (doLost). After
// a loss, the device must first be missing from a listing and then appear again under
// the same server name; a pick of the user's in the meantime ends the wait. Then, at
// the end of that listing, it raises onBack (the device's name: the face tells it and
// closes its loss box) and picks as the user did: onPickDevice (the device's position
// in this listing), then onPickInput (the input's position).
// Window thread (the main thread of a program without a window) only.

#include <string>
#include <vector>

#include "audio/listed_device.h"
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
    enum class State {
        Idle,       // nothing to resume
        Capturing,  // the capture runs on `started_`
        Lost,       // it was lost; the device has not been missing from a listing yet
        Gone,       // the device was missing from a listing: its return resumes
    };

    // The position of `driver` in the latest listing, or -1.
    int positionOf(const std::string& driver) const;

    std::vector<ListedDevice> listing_;
    ListedDevice picked_;
    int pickedInput_ = -1;
    ListedDevice started_;
    int startedInput_ = -1;
    State state_ = State::Idle;
};

}  // namespace kavo
