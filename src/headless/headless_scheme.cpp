/*
 * Joins the sound components, the processor and the report by events, then lets the events drive
 * everything. The constructor makes one of two processors and links it, and link() joins the rest;
 * start() switches the dispatch on, reads the choices and asks the sound server. Control then
 * comes back through the handlers at the end: an answer from a server of the right version leads
 * to the pick of the recording device, a failure to a line in the report or to stop_. Two flags,
 * serverAnswered_ and toldNoServer_, keep the repeated asking from going on too long or saying too
 * much.
 */
#include "headless/headless_scheme.h"

namespace kavo::headless {

// One body serves both translators, which share no base type here: each has to offer the slots and
// events named below. The processor must exist already, and the links are to this very object, so
// it may not be replaced afterwards.
template <class Processor>
void HeadlessScheme::linkProcessor(Processor& p) {
    startedHub_.onEvent(1).connect(input<&Processor::doReset>(p));
    live_.onReset.connect(input<&Processor::doReset>(p));
    live_.onCapture.connect(input<&Processor::doBuffer>(p));
    p.onLeftPeak.connect(input<&ServiceReport::doLeftPeak>(report_));
    p.onRightPeak.connect(input<&ServiceReport::doRightPeak>(report_));
    // These two links close a loop: a pull at the bridge raises onEvent, doSample runs, and its
    // onSample brings the value back into the bridge for that pull.
    p.onSample.connect(input<&THIEventFromData::doData>(sampleBridge_));
    sampleBridge_.onEvent.connect(input<&Processor::doSample>(p));
    choices_.cells().linkTo(p);
}

// Members are built in the order the header declares them, whatever the order of this list. The
// options are copied, but the sound library and the report are held by reference and must outlive
// the scheme.
HeadlessScheme::HeadlessScheme(sound::SoundLibrary& sound, const Options& options,
                               ServiceReport& report, THIBASS_Notices::Post post, Stop stop)
    : sound_(sound),
      options_(options),
      report_(report),
      stop_(std::move(stop)),
      choices_(options.choices),
      playbackStream_(sound),
      play_(sound),
      playback_(sound, options.playback),
      live_(sound),
      captureLines_(sound, options.device),
      startedHub_(2),
      audioStart_(sound),
      versionCheck_(sound),
      serverAnswersHub_(2),
      captureLostText_(1,
                       "the recording device \"%1\" was lost: transmit and receive are silent "
                       "until it is back"),
      serverLostText_(TData("the sound server was lost: transmit and receive are silent; "
                            "connecting again as soon as a server answers")),
      serverBackHub_(3),
      serverBackText_(TData("the sound server answers again")),
      allowRate_(sound),
      allowedText_(1, "%1"),
      notices_(sound, std::move(post)) {
    // Exactly one of block_ and clean_ is set from here on; the other stays null for the scheme's
    // whole life.
    if (options.windowTranslator) {
        block_ = std::make_unique<ThiInlineCode_3D2D170>();
        linkProcessor(*block_);
    } else {
        clean_ = std::make_unique<OverlappedTranslator>();
        linkProcessor(*clean_);
    }
    link();
}

HeadlessScheme::~HeadlessScheme() {
    // The audio stops before anything is destroyed, so no callback can reach a
    // destroyed component.
    link_dispatch::set(false);
    // The sink is let go after the sound library has stopped, not before, so that what is captured
    // up to the end still reaches the recorder.
    sound_.free();
    setVoiceSink(nullptr);
}

// Null pointers are skipped, so the caller need not know which translator was chosen.
void HeadlessScheme::setVoiceSink(VoiceSink* sink) noexcept {
    if (block_) block_->setVoiceSink(sink);
    if (clean_) clean_->setVoiceSink(sink);
}

// Makes links only; nothing is asked or opened before start().
void HeadlessScheme::link() {
    // The start: the server asked, its version checked, then the playback and the pick.
    audioStart_.onInit.connect(input<&THIBASS_Version::doVersion>(versionCheck_));
    // A server that does not answer ends this attempt here: the handler only tells it, and retry()
    // makes the next one.
    audioStart_.onError.connect(input<&HeadlessScheme::doNoServer>(*this));
    versionCheck_.onOK.connect(input<&THIHub::doEvent>(serverAnswersHub_));
    versionCheck_.onError.connect(input<&HeadlessScheme::doWrongVersion>(*this));
    serverAnswersHub_.onEvent(1).connect(input<&LivePlayback::doPlace>(playback_));
    serverAnswersHub_.onEvent(2).connect(input<&HeadlessScheme::doServerAnswers>(*this));

    // The playback, where LivePlayback puts it.
    playback_.setStream(playbackStream_.handleVariable());
    // LivePlayback chooses the output and frees the old stream; the component only makes the new
    // one.
    playback_.onCreate.connect(input<&THIBASS_StreamCreate::doCreate>(playbackStream_));
    playback_.onLine.connect(input<&HeadlessScheme::doLine>(*this));
    playback_.onUsageError.connect(input<&HeadlessScheme::doUsageError>(*this));
    playbackStream_.onCreate.connect(input<&THIBASS_ChannelPlay::doPlay>(play_));
    // A failure goes back to LivePlayback, which tries the default output; a failure there is not
    // tried again.
    playbackStream_.onError.connect(input<&LivePlayback::doCreateFailed>(playback_));
    playbackStream_.Data.connect(output<&THIEventFromData::getData>(sampleBridge_));
    // The handle variable is passed, not its present value: LivePlayback makes the stream anew
    // again and again, and the handle differs each time.
    play_.setChannel(playbackStream_.handleVariable());

    // The capture: its start resets the processor (linkProcessor) and is told.
    live_.onStart.connect(input<&THIHub::doEvent>(startedHub_));
    startedHub_.onEvent(2).connect(input<&CaptureLines::doStarted>(captureLines_));
    live_.onListingStart.connect(input<&CaptureLines::doListingStart>(captureLines_));
    live_.onListed.connect(input<&CaptureLines::doListed>(captureLines_));
    live_.onLost.connect(input<&CaptureLines::doLost>(captureLines_));
    live_.onBack.connect(input<&CaptureLines::doBack>(captureLines_));
    live_.onOpenError.connect(input<&CaptureLines::doOpenError>(captureLines_));
    live_.onDeviceMissing.connect(input<&CaptureLines::doMissing>(captureLines_));
    live_.onDeviceShared.connect(input<&CaptureLines::doShared>(captureLines_));
    live_.onInputMissing.connect(input<&CaptureLines::doInputMissing>(captureLines_));
    captureLines_.onLine.connect(input<&HeadlessScheme::doLine>(*this));
    captureLines_.onUsageError.connect(input<&HeadlessScheme::doUsageError>(*this));

    // What the server does on its own.
    notices_.onCaptureLost.connect(input<&THIFormatStr::doString>(captureLostText_));
    // Both kinds of loss end in the same slot of live_, each bringing its own finished sentence as
    // the value.
    captureLostText_.onResult.connect(input<&LiveCapture::doLost>(live_));
    notices_.onServerLost.connect(input<&THIDoData::doData>(serverLostText_));
    serverLostText_.onEventData.connect(input<&LiveCapture::doLost>(live_));
    notices_.onServerBack.connect(input<&THIHub::doEvent>(serverBackHub_));
    serverBackHub_.onEvent(1).connect(input<&THIDoData::doData>(serverBackText_));
    serverBackText_.onEventData.connect(input<&HeadlessScheme::doLine>(*this));
    // The stream is placed anew before the recording devices are listed; the device is not picked
    // by name a second time, since live_ resumes by itself from the listing.
    serverBackHub_.onEvent(2).connect(input<&LivePlayback::doPlace>(playback_));
    serverBackHub_.onEvent(3).connect(input<&LiveCapture::doList>(live_));
    notices_.onDevicesChanged.connect(input<&LiveCapture::doList>(live_));
    notices_.onOutputsChanged.connect(input<&LivePlayback::doOutputsChanged>(playback_));
    notices_.onPlaybackLost.connect(input<&LivePlayback::doLost>(playback_));
    // Without the option the notice of the graph's rate is linked to nothing here, so the rate is
    // left as it is.
    if (options_.allow96k) {
        notices_.onGraphRate.connect(input<&THIBASS_AllowRate::doAllow>(allowRate_));
        allowRate_.onResult.connect(input<&THIFormatStr::doString>(allowedText_));
        allowedText_.onResult.connect(input<&HeadlessScheme::doLine>(*this));
    }
}

// The dispatch comes first because the choices and the server's answer both travel over links. The
// choices are read before the server is asked, so the processor has them before any audio runs.
void HeadlessScheme::start() {
    link_dispatch::set(true);
    report_.line(choices_.read());
    TData none;
    audioStart_.doInit(none);
    // Warnings are lines the sound library has written already; nothing waits for a
    // window here.
    notices_.doReady(none);
}

void HeadlessScheme::reload() {
    report_.line(choices_.read());
}

// Called every second for as long as the program runs. serverAnswered_ is never cleared, so a
// server lost later is not asked from here; its return comes through onServerBack.
void HeadlessScheme::retry() {
    if (serverAnswered_) return;
    TData none;
    audioStart_.doInit(none);
}

// The flag is set first, which ends the asking by retry(). The value for the pick is the device's
// name with the input as its item; an empty input is passed on as it is and means the one the
// device has on.
void HeadlessScheme::doServerAnswers(TData&) {
    serverAnswered_ = true;
    TData wanted(options_.device);
    wanted.addItem(TData(options_.input));
    live_.doPickByName(wanted);
}

// Comes once for each failed attempt, so the flag keeps a server that is away for a minute to one
// line instead of about sixty.
void HeadlessScheme::doNoServer(TData& value) {
    if (!toldNoServer_)
        report_.line("no sound server answers (" + sound_.errorText(value.toInt()) +
                     "): asking again every second");
    toldNoServer_ = true;
}

// stop_ only notes the status and asks the loop to quit, so the scheme is still whole when this
// returns. It may come within start(), before the loop runs; the loop then ends without waiting.
void HeadlessScheme::doWrongVersion(TData&) {
    report_.line("the sound library is not version 2.4");
    stop_(1);
}

void HeadlessScheme::doLine(TData& value) {
    report_.line(value.toStr());
}

void HeadlessScheme::doUsageError(TData& value) {
    report_.line(value.toStr());
    stop_(2);
}

}  // namespace kavo::headless
