#pragma once
// The recording panel: the window's face of the live capture (LiveCapture). It covers
// the main window while the user picks the recording device and its input, then
// hides itself as the capture starts.
//
// Points (through its container): input 0 opens the panel and lists the devices;
// output 0 carries the capture's start and a loss's reset (the processor's reset),
// output 1 every captured buffer. Everything runs on the window thread except the
// capture's buffers, which come from the recording thread.
//
// When the recording is lost (input 1, with the text that tells the user why),
// the processor is reset at once, so the output falls silent instead of replaying
// its rings; the panel comes back with the devices listed afresh and no inputs,
// the box says what happened, and a new pick starts the capture as the first one
// did. Input 2 lists the devices afresh (devices came or went, a server is back);
// positions in the list always name the devices of the latest listing. When the
// device that was lost comes back, the capture resumes on it (see CaptureResume):
// a line on standard error says so and the loss box, if still open, closes.

#include "audio/live_capture.h"
#include "core/do_data.h"
#include "core/error_line.h"
#include "core/format_str.h"
#include "core/hub.h"
#include "core/multi_element.h"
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
    LiveCapture& live() { return live_; }
    THIBASS_RecordStart& capture() { return live_.capture(); }

  private:
    THIPanel panel_;
    THIEditMulti points_;
    // The devices, inputs, picks, loss and resume: everything but what is shown.
    LiveCapture live_;
    THIDoData constantZero_;
    THILabel prompt_;
    THIHub closeHub_;
    THIHub openHub_;
    THIMessage deviceErrorBox_;
    THIComboBox deviceList_;
    THIComboBox inputList_;
    THIHub inputHub_;
    // A lost recording: the live capture answers it, then the box.
    THIHub lostHub_;
    // Panel back, inputs emptied and off.
    THIHub panelBackHub_;
    THIDoData inputOff_;
    THIMessage lostBox_;
    // The lost device back: a line, and the loss box closes.
    THIHub backHub_;
    THIFormatStr backText_;
    THIErrorLine backLine_;
};

}  // namespace kavo
