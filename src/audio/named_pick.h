#pragma once
// NamedPick: picks the recording device and its input by their names, for a face
// that has no user to choose from the lists (the program without a window). It
// follows the live capture's listings, picks and start, as CaptureResume does.
//
// doWant arms it with two texts: the device's name and the input's name (empty: the
// input the device has on). From then on, at the end of every listing and until a
// capture starts:
// - the device is the one whose server name is the name asked, else the one device
//   whose description it is;
// - found: onPickDevice (its position in this listing); once its inputs are listed,
//   onPickInput (the position of the input of that name; with no name, of the input
//   that is on, or of the first one when none is);
// - no such device: onDeviceMissing (the name, then one text per device listed,
//   `server name ("description")`); the next listing looks again, so a device that is
//   plugged in later is picked when it is listed, not before;
// - a description that several devices share: onDeviceShared (the name, then their
//   server names in listing order);
// - the device is open but has no input of that name (or none at all):
//   onInputMissing (the name, then the names of its inputs).
// A device that fails to open (doOpenError) gets no input pick; the next listing
// tries again. The capture's start (doStarted) disarms it: after a loss,
// CaptureResume brings the capture back.
// Window thread (the main thread of a program without a window) only.

#include <string>
#include <vector>

#include "audio/listed_device.h"
#include "core/points.h"

namespace kavo {

class NamedPick {
  public:
    void doWant(TData& value);
    void doListingStart(TData& value);
    void doListed(TData& value);
    void doListingEnd(TData& value);
    void doInputListingStart(TData& value);
    void doInputListed(TData& value);
    void doOpenError(TData& value);
    void doStarted(TData& value);

    Event onPickDevice;
    Event onPickInput;
    Event onDeviceMissing;
    Event onDeviceShared;
    Event onInputMissing;

  private:
    struct Input {
        std::string name;
        bool on = false;
    };

    // Opens the device at `position`, then picks its input.
    void pick(int position);
    // The position of the input asked for among those listed, or -1.
    int inputPosition() const;

    bool armed_ = false;
    std::string device_;
    std::string input_;
    std::vector<ListedDevice> listing_;
    std::vector<Input> inputs_;
    bool openFailed_ = false;
};

}  // namespace kavo
