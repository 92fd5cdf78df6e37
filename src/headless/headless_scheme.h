#pragma once
// The scheme of the program without a window: the live path of the window program
// (sound library start and version check, capture pick, loss and resume through
// LiveCapture, the processor, the playback stream fed sample by sample through the
// sample bridge) with its command line and the service's lines in the place of the
// window, its panels and its boxes.
//
//   start:     choices read (ChoiceReader) -> THIBASS_Init -> THIBASS_Version ->
//              playback placed (LivePlayback -> THIBASS_StreamCreate -> play) and the
//              device and input picked by name (LiveCapture::doPickByName); a server
//              that does not answer is asked again every second (retry)
//   capture:   LiveCapture onStart, onReset -> doReset; onCapture -> doBuffer
//   playback:  THIBASS_StreamCreate fill, one pull of Data per 16-bit slot ->
//              sample bridge -> doSample -> onSample -> bridge
//   choices:   TxMode, RxMode, OutChannel, Duplex <- the reader's cells; reload() reads
//              the file again (SIGHUP)
//   meters:    onLeftPeak, onRightPeak -> the status line (ServiceReport)
//   notices:   capture lost, server lost -> LiveCapture::doLost (silence at once, then
//              the resume); server back -> playback placed anew, devices listed;
//              recording devices changed -> listed; outputs changed, output lost ->
//              LivePlayback; a PipeWire graph below 96000 Hz -> allowed with --allow-96k
//
// The QSO recording (--record DIR) listens at the processor's voice tap
// (setVoiceSink): the receive voice beside the left input, on the capture thread. The
// recorder itself is the program's (program.cpp): made and started before the scheme
// starts, and stopped once the scheme, gone, has stopped the capture and let go of it.
//
// The processor is the overlapped translator, or with --window-translator the
// window's block translator, linked the same way. Main thread only, except what the
// processor and the stream components run on the audio threads. The scheme switches
// the process-wide link dispatch on when it starts and off when it is destroyed,
// and stops the sound library before anything is destroyed.

#include <functional>
#include <memory>

#include "audio/live_capture.h"
#include "core/do_data.h"
#include "core/event_from_data.h"
#include "core/format_str.h"
#include "core/hub.h"
#include "dsp/overlapped_translator.h"
#include "dsp/processor.h"
#include "elements/bass_allow_rate.h"
#include "elements/bass_channel_play.h"
#include "elements/bass_init.h"
#include "elements/bass_notices.h"
#include "elements/bass_stream_create.h"
#include "elements/bass_version.h"
#include "headless/capture_lines.h"
#include "headless/choice_reader.h"
#include "headless/command_line.h"
#include "headless/live_playback.h"
#include "headless/service_report.h"
#include "platform/sound/sound_library.h"

namespace kavo::headless {

class HeadlessScheme {
  public:
    // Ends the program with an exit status (a name that chooses no device: 2; a
    // library of the wrong version: 1). Runs on the main thread.
    using Stop = std::function<void(int status)>;

    HeadlessScheme(sound::SoundLibrary& sound, const Options& options, ServiceReport& report,
                   THIBASS_Notices::Post post, Stop stop);
    ~HeadlessScheme();
    HeadlessScheme(const HeadlessScheme&) = delete;
    HeadlessScheme& operator=(const HeadlessScheme&) = delete;

    void start();
    // SIGHUP: the settings file read again; the output goes on.
    void reload();
    // Every second: a sound server that did not answer at the start is asked again.
    void retry();
    // The recorder that takes the voices from now on; none: nothing more goes out.
    // The scheme's end stops the capture and lets go of it.
    void setVoiceSink(VoiceSink* sink) noexcept;

  private:
    template <class Processor>
    void linkProcessor(Processor& p);
    void link();

    void doServerAnswers(TData& value);
    void doNoServer(TData& value);
    void doWrongVersion(TData& value);
    void doLine(TData& value);
    void doUsageError(TData& value);

    sound::SoundLibrary& sound_;
    Options options_;
    ServiceReport& report_;
    Stop stop_;
    bool serverAnswered_ = false;
    bool toldNoServer_ = false;

    ChoiceReader choices_;
    // One of the two, large: on the heap.
    std::unique_ptr<ThiInlineCode_3D2D170> block_;
    std::unique_ptr<OverlappedTranslator> clean_;
    THIEventFromData sampleBridge_;
    THIBASS_StreamCreate playbackStream_;
    THIBASS_ChannelPlay play_;
    LivePlayback playback_;
    LiveCapture live_;
    CaptureLines captureLines_;
    THIHub startedHub_;
    THIBASS_Init audioStart_;
    THIBASS_Version versionCheck_;
    THIHub serverAnswersHub_;
    // What the sound server does while the program runs.
    THIFormatStr captureLostText_;
    THIDoData serverLostText_;
    THIHub serverBackHub_;
    THIDoData serverBackText_;
    THIBASS_AllowRate allowRate_;
    THIFormatStr allowedText_;
    // Last: no notice arrives once it is gone, and it goes first.
    THIBASS_Notices notices_;
};

}  // namespace kavo::headless
