#pragma once
// LiveCapture: the live path's capture side, shared by the window and the program
// without a window: it lists the recording devices, opens the one picked and lists
// its inputs, switches the input picked on at full volume and starts the capture,
// answers a lost capture and brings the capture back when its device returns. It
// knows no window: a face shows what it raises and calls its inputs, the recording
// panel from the user's picks, the program without a window from its command line.
//
// Inputs:
//   doList         lists the devices: at the start and again whenever devices came
//                  or went or a server is back; positions always name the devices of
//                  the latest listing.
//   doPickDevice   position: opens that device and lists its inputs.
//   doPickInput    position: switches that input of the device opened last on at
//                  100 %, then starts the capture on that device.
//   doLost         text (what to tell the user): the capture is lost; the processor
//                  is reset at once, so the output falls silent instead of replaying
//                  its rings, the inputs listed so far are gone, the devices are
//                  listed afresh and a new pick starts the capture as the first did.
//   doPickByName   device name, input name (empty: the one the device has on): picks
//                  them now if the device is listed, else at the first listing that
//                  lists it (see NamedPick).
// Events:
//   onListingStart, onListed (name, server name, flags: once per device),
//   onListingEnd                         one listing of the devices
//   onInputListingStart                  a device is picked: the inputs listed so far
//                                        are gone
//   onOpenError      error code          the device could not be opened (its inputs
//                                        are listed all the same: those the library
//                                        reports for the device opened last)
//   onInputListed    name, volume, on    once per input of the device opened
//   onInputSet                           the input is on; the capture starts next
//   onStart                              the capture started: reset the processor;
//                                        no buffer comes before this has returned
//   onCapture        stream              every captured buffer (recording thread)
//   onReset                              the capture is lost: reset the processor now
//   onLost           text                the capture is lost (after onReset, before
//                                        the devices are listed afresh)
//   onBack           device name         the lost device is listed again under its
//                                        server name; the capture resumes on it with
//                                        the same input (see CaptureResume)
//   onDeviceMissing, onDeviceShared,
//   onInputMissing                       what a pick by name found instead (NamedPick)
//
// States: listed (no device open), device open (inputs listed), capturing, lost
// (waiting for a pick, or for the lost device to be missing from a listing and then
// listed again, which resumes it).
//
// Threads: every input and event runs on the window thread (the main thread of a
// program without a window), except onCapture, which comes from the recording
// thread. The library's notices reach doLost and doList through the face, on that
// thread. The face stops the sound library (free) before it destroys this part, so
// that no recording callback reaches a destroyed capture.

#include "audio/capture_resume.h"
#include "audio/named_pick.h"
#include "core/hub.h"
#include "core/memory.h"
#include "core/points.h"
#include "elements/bass_input_control.h"
#include "elements/bass_record_center.h"
#include "elements/bass_record_devices.h"
#include "elements/bass_record_input.h"
#include "elements/bass_record_start.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class LiveCapture {
  public:
    explicit LiveCapture(sound::SoundLibrary& sound);
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    void doList(TData& value) { listHub_.doEvent(value); }
    void doPickDevice(TData& value) { devicePickHub_.doEvent(value); }
    void doPickInput(TData& value) { inputPickHub_.doEvent(value); }
    void doLost(TData& value) { lostHub_.doEvent(value); }
    void doPickByName(TData& value) { nameHub_.doEvent(value); }

    Event onListingStart;
    Event onListed;
    Event onListingEnd;
    Event onInputListingStart;
    Event onOpenError;
    Event onInputListed;
    Event onInputSet;
    Event onStart;
    Event onCapture;
    Event onReset;
    Event onLost;
    Event onBack;
    Event onDeviceMissing;
    Event onDeviceShared;
    Event onInputMissing;

    THIBASS_RecordStart& capture() { return capture_; }

  private:
    void link();

    THIBASS_RecordDevices deviceLister_;
    THIBASS_RecordCenter deviceOpener_;
    THIBASS_RecordInput inputLister_;
    THIBASS_InputControl inputSetter_;
    THIMemory constantOne_;
    THIBASS_RecordStart capture_;
    // The devices listed, the picks and the capture's start also go to the resume,
    // which picks again when the lost device comes back, and to the pick by name.
    CaptureResume resume_;
    NamedPick namedPick_;

    THIHub listHub_;
    THIHub listedHub_;
    THIHub listingEndHub_;
    // Picking a device first empties the inputs, so a position among them always
    // names an input of the device opened last.
    THIHub devicePickHub_;
    THIHub openErrorHub_;
    THIHub inputListedHub_;
    THIHub inputPickHub_;
    THIHub captureHub_;
    THIHub startedHub_;
    // A lost capture: reset, told, resume told, devices listed afresh.
    THIHub lostHub_;
    THIHub nameHub_;
};

}  // namespace kavo
