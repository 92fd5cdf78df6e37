#pragma once
// The main scheme: builds every component of the main window in a fixed order,
// links them, starts them and, on close, lets the settings be saved, switches the
// links off, stops the audio and destroys everything in reverse order.
// Window thread only.

#include "core/do_data.h"
#include "core/event_from_data.h"
#include "core/format_str.h"
#include "core/hub.h"
#include "core/multi_element.h"
#include "dsp/processor.h"
#include "elements/bass_allow_rate.h"
#include "elements/bass_channel_play.h"
#include "elements/bass_init.h"
#include "elements/bass_notices.h"
#include "elements/bass_stream_create.h"
#include "elements/bass_version.h"
#include "elements/form.h"
#include "elements/label.h"
#include "elements/message.h"
#include "elements/progress_bar.h"
#include "elements/question.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class TClassChildPanel_265AB50;
class TClassChildPanel_265AD60;
class TClassChildPanel_265B0D0;
class TClassChildPanel_265B180;
class TClassChildPanel_265B2E0;
class TClassMultiElementEx_265B440;

class TClassMainForm_25F1510 {
  public:
    explicit TClassMainForm_25F1510(sound::SoundLibrary& sound);
    virtual ~TClassMainForm_25F1510();
    TClassMainForm_25F1510(const TClassMainForm_25F1510&) = delete;
    TClassMainForm_25F1510& operator=(const TClassMainForm_25F1510&) = delete;

    // Switches the dispatch on, raises onCreate (settings, audio, playback), then
    // shows the window. Returns false when the window was closed during start-up.
    bool start();

    // The components, for the window's tests.
    THIMainForm& mainWindow() { return mainWindow_; }
    ThiInlineCode_3D2D170& processor() { return processor_; }
    THIProgressBar& upperMeter() { return upperMeter_; }
    THIProgressBar& lowerMeter() { return lowerMeter_; }
    THILabel& labelT() { return labelT_; }
    THILabel& labelR() { return labelR_; }
    THIBASS_StreamCreate& playbackStream() { return playbackStream_; }
    THIBASS_Notices& notices() { return notices_; }
    TClassChildPanel_265AB50& recordingPanel();
    TClassChildPanel_265AD60& transmitSelector();
    TClassChildPanel_265B0D0& channelSelector();
    TClassChildPanel_265B180& receiveSelector();
    TClassChildPanel_265B2E0& duplexSelector();
    TClassMultiElementEx_265B440& settings();

  private:
    void link();
    void buildChildren();

    sound::SoundLibrary& sound_;
    // Built in this order, destroyed in the reverse one.
    THIMainForm mainWindow_;               // 1
    THIBASS_Version versionCheck_;         // 2
    THIMessage startErrorBox_;             // 3
    THIMessage versionErrorBox_;           // 4
    THIBASS_Init audioStart_;              // 5
    THIHub startHub_;                      // 6
    THIMultiElement recordingPanel_;       // 7
    ThiInlineCode_3D2D170 processor_;      // 8
    THIProgressBar upperMeter_;            // 9
    THIMultiElement transmitSelector_;     // 10
    THIBASS_ChannelPlay play_;             // 11
    THIBASS_StreamCreate playbackStream_;  // 12
    THIEventFromData sampleBridge_;        // 13
    THIMultiElement channelSelector_;      // 14
    THIMultiElement receiveSelector_;      // 15
    THIMultiElement duplexSelector_;       // 16
    THILabel labelT_;                      // 17
    THIProgressBar lowerMeter_;            // 18
    THILabel labelR_;                      // 19
    THIMultiElementEx settings_;           // 20
    // What the sound server does while the program runs: a lost recording or
    // server brings the recording panel back, a lost output is played anew, a
    // server that is back gets its stream and device list, warnings are shown.
    THIBASS_Notices notices_;
    THIFormatStr captureLostText_;
    THIDoData serverLostText_;
    THIHub serverBackHub_;
    THIHub playbackLostHub_;
    THIFormatStr playbackLostText_;
    THIMessage playbackLostBox_;
    THIMessage warningBox_;
    // A PipeWire graph that cannot run at 96000 Hz: the user may let it.
    THIQuestion graphRateQuestion_;
    THIBASS_AllowRate allowRate_;
    THIMessage allowRateBox_;
};

}  // namespace kavo
