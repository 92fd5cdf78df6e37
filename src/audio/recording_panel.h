#pragma once
// The recording panel: covers the main window while the user picks the recording
// device and its input, then hides itself and starts the capture.
//
// Points (through its container): input 0 opens the panel and lists the devices;
// output 0 carries the capture's start (the processor's reset), output 1 every
// captured buffer. Everything runs on the window thread except the capture's
// onCapture, which comes from the recording thread.
//
// When the recording is lost (input 1, with the text that tells the user why),
// the processor is reset at once, so the output falls silent instead of replaying
// its rings; the panel comes back with the devices listed afresh and no inputs,
// the box says what happened, and a new pick starts the capture as the first one
// did. Input 2 lists the devices afresh (devices came or went, a server is back);
// positions in the list always name the devices of the latest listing. When the
// device that was lost comes back, the capture resumes on it (see CaptureResume).

#include "audio/capture_resume.h"
#include "core/do_data.h"
#include "core/hub.h"
#include "core/memory.h"
#include "core/multi_element.h"
#include "elements/bass_input_control.h"
#include "elements/bass_record_center.h"
#include "elements/bass_record_devices.h"
#include "elements/bass_record_input.h"
#include "elements/bass_record_start.h"
#include "elements/combo_box.h"
#include "elements/label.h"
#include "elements/message.h"
#include "elements/panel.h"
#include "platform/sound/sound_library.h"

class QWidget;

namespace kavo {

class TClassChildPanel_265AB50 : public TClassMultiBase {
  public:
    TClassChildPanel_265AB50(THIMultiElement& container, QWidget& parent, QWidget* messageOwner,
                             sound::SoundLibrary& sound);

    THIPanel& panel() { return panel_; }
    THIComboBox& deviceList() { return deviceList_; }
    THIComboBox& inputList() { return inputList_; }
    THIBASS_RecordStart& capture() { return capture_; }

  private:
    THIPanel panel_;
    THIEditMulti points_;
    THIBASS_InputControl inputSetter_;
    THIMemory constantOne_;
    THIBASS_RecordStart capture_;
    THIHub captureHub_;
    THIDoData constantZero_;
    THILabel prompt_;
    THIHub closeHub_;
    THIHub openHub_;
    THIBASS_RecordCenter deviceOpener_;
    THIMessage deviceErrorBox_;
    THIBASS_RecordInput inputLister_;
    THIComboBox deviceList_;
    THIComboBox inputList_;
    THIBASS_RecordDevices deviceLister_;
    THIHub inputHub_;
    // Picking a device first empties the input list, so a position in it always
    // names an input of the device opened last.
    THIHub devicePickHub_;
    // A lost recording: reset, panel back, inputs emptied and off, devices
    // listed afresh, then the box.
    THIHub lostHub_;
    THIDoData inputOff_;
    THIHub refreshHub_;
    THIMessage lostBox_;
    // The devices listed, the input picked and the capture's start also go to the
    // resume, which picks again when the lost device comes back.
    CaptureResume resume_;
    THIHub listedHub_;
    THIHub inputPickHub_;
    THIHub startedHub_;
};

}  // namespace kavo
