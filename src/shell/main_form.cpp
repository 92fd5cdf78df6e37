/*
 * Connects the main window's components into one running program; the work itself is done in the
 * components. Events are pushed along input links, while values such as modes and samples are
 * pulled along output links when needed. Window creation starts settings, audio and playback in
 * turn; recorded buffers then go through processor_ to the meters, and playback draws its samples
 * from the same processor. Notices from the sound side lead back into the recording panel, the
 * playback stream or a message box. The constructor links and builds everything, and start() sets
 * it going.
 */
#include "shell/main_form.h"

#include "audio/recording_panel.h"
#include "controls/band_selector.h"
#include "controls/channel_selector.h"
#include "controls/duplex_selector.h"
#include "platform/widgets/gui_hand_over.h"
#include "platform/widgets/window_post.h"
#include "settings/settings_element.h"

namespace kavo {

namespace {

THIMainForm::Settings windowSettings() {
    return {"KAVO 32000 Hz SSB", {0, 0, 423, 133}};
}

THIMessage::Settings errorBox(const char* text) {
    return {text, "Error"};
}

// Both meters differ only in their top: at 5 and 20, with a height of 10, they cover 5 to 15 and
// 20 to 30, leaving a gap of 5.
THIProgressBar::Settings meter(int top, const char* name, const char* description) {
    THIProgressBar::Settings s;
    s.rect = {20, top, 150, 10};
    s.accessibleName = name;
    s.accessibleDescription = description;
    return s;
}

// The labels start at 5 and are 11 or 12 wide, so they end at 16 or 17, before the meters begin at
// 20.
THILabel::Settings meterLabel(const char* text, int top, int width) {
    THILabel::Settings s;
    s.text = text;
    s.rect = {5, top, width, 17};
    return s;
}

// The returned function keeps the bare pointer, so the context must outlive whoever holds it. Here
// that is notices_, which is declared after mainWindow_ and therefore destroyed before it.
THIBASS_Notices::Post toWindowThread(QObject* context) {
    return [context](std::function<void()> task) {
        widgets::postToWindowThread(context, std::move(task));
    };
}

}  // namespace

// Members are initialised in the order of their declaration, whatever the order here. mainWindow_
// has to precede the meters, labels and boxes, which take its client area or window as they are
// built.
TClassMainForm_25F1510::TClassMainForm_25F1510(sound::SoundLibrary& sound)
    : sound_(sound),
      mainWindow_(windowSettings()),
      versionCheck_(sound),
      startErrorBox_(errorBox("Error BASS initialization"), &mainWindow_.window()),
      versionErrorBox_(errorBox("Incorrect version of BASS library "), &mainWindow_.window()),
      audioStart_(sound),
      startHub_(3),
      recordingPanel_(2, 0),
      upperMeter_(mainWindow_.client(),
                  meter(5, "Transmit input level",
                        "Peak of the left input, 0 to 32768: yellow up to 21900, green up to "
                        "31000, red above.")),
      play_(sound),
      playbackStream_(sound),
      labelT_(mainWindow_.client(), meterLabel("T", 2, 11)),
      lowerMeter_(mainWindow_.client(),
                  meter(20, "Receive input level",
                        "Peak of the right input, 0 to 32768: yellow up to 21900, green up to "
                        "31000, red above.")),
      labelR_(mainWindow_.client(), meterLabel("R", 17, 12)),
      settings_(4, 4),
      notices_(sound, toWindowThread(&mainWindow_.window())),
      captureLostText_(1,
                       "The recording device \"%1\" was lost: transmit and receive are "
                       "stopped. Pick a device and an input to start again."),
      serverLostText_(TData("The sound server was lost: transmit and receive are stopped. "
                            "KAVO connects again as soon as a server answers; then pick a "
                            "device and an input.")),
      serverBackHub_(2),
      playbackLostHub_(2),
      playbackLostText_(1,
                        "The output \"%1\" was lost: KAVO plays on the default output "
                        "again."),
      playbackLostBox_(errorBox(""), &mainWindow_.window()),
      warningBox_({"", "KAVO", THIMessage::Icon::Warning}, &mainWindow_.window()),
      graphRateQuestion_("KAVO", &mainWindow_.window()),
      allowRate_(sound),
      allowRateBox_({"", "KAVO", THIMessage::Icon::None}, &mainWindow_.window()) {
    // The links address the containers and their numbered points, not the panels inside, so they
    // can be made before the children exist.
    link();
    buildChildren();
    // The audio is stopped before anything is destroyed, so no callback can reach a
    // destroyed component.
    mainWindow_.afterClose = [this] { sound_.free(); };
}

TClassMainForm_25F1510::~TClassMainForm_25F1510() {
    // Closing normally has stopped the audio already; a scheme destroyed without
    // closing (tests, early exit) must not leave callbacks running either, and a
    // capture thread waiting for a meter update must not hold up the stop.
    link_dispatch::set(false);
    widgets::GuiHandOver::global().releaseAll();
    // After a normal close this is the second call, the first having come from afterClose, so
    // free() has to accept being repeated. The members are destroyed only after this body, so they
    // still exist while the audio stops.
    sound_.free();
}

// In these lines, an event connected to an input runs that method when it is raised; a data point
// connected to an output asks that method for the value at the moment of use.
void TClassMainForm_25F1510::link() {
    mainWindow_.onCreate.connect(input<&THIHub::doEvent>(startHub_));
    // Settings come first so that the selectors hold their stored values before audio starts; the
    // playback stream comes last because it needs the audio started by step 2.
    startHub_.onEvent(1).connect(input<&THIMultiElement::doWork>(settings_, 0));
    startHub_.onEvent(2).connect(input<&THIBASS_Init::doInit>(audioStart_));
    startHub_.onEvent(3).connect(input<&THIBASS_StreamCreate::doCreate>(playbackStream_));
    audioStart_.Handle.connect(output<&THIMainForm::getHandle>(mainWindow_));
    // The recording panel is started at the end of this chain: initialisation, then the version
    // check, then its input 0. An error in either step shows its own box and leaves the panel
    // unstarted.
    audioStart_.onInit.connect(input<&THIBASS_Version::doVersion>(versionCheck_));
    audioStart_.onError.connect(input<&THIMessage::doMessage>(startErrorBox_));
    versionCheck_.onOK.connect(input<&THIMultiElement::doWork>(recordingPanel_, 0));
    versionCheck_.onError.connect(input<&THIMessage::doMessage>(versionErrorBox_));

    recordingPanel_.onEvent(0).connect(input<&ThiInlineCode_3D2D170::doReset>(processor_));
    recordingPanel_.onEvent(1).connect(input<&ThiInlineCode_3D2D170::doBuffer>(processor_));
    processor_.onLeftPeak.connect(input<&THIProgressBar::doPosition>(upperMeter_));
    processor_.onLeftColor.connect(input<&THIProgressBar::doColor>(upperMeter_));
    processor_.onRightPeak.connect(input<&THIProgressBar::doPosition>(lowerMeter_));
    processor_.onRightColor.connect(input<&THIProgressBar::doColor>(lowerMeter_));
    processor_.onSample.connect(input<&THIEventFromData::doData>(sampleBridge_));
    // The processor asks the selectors for their current values, so a changed selection needs no
    // event of its own to reach it.
    processor_.TxMode.connect(output<&THIMultiElement::getData>(transmitSelector_, 0));
    processor_.RxMode.connect(output<&THIMultiElement::getData>(receiveSelector_, 0));
    processor_.OutChannel.connect(output<&THIMultiElement::getData>(channelSelector_, 0));
    processor_.Duplex.connect(output<&THIMultiElement::getData>(duplexSelector_, 0));

    playbackStream_.onCreate.connect(input<&THIBASS_ChannelPlay::doPlay>(play_));
    // Playback pulls its samples through a loop: the stream asks sampleBridge_ for data, the
    // bridge's onEvent runs doSample, and the processor's onSample hands the result to the
    // bridge's doData. Without any one of these links the stream gets no new sample.
    playbackStream_.Data.connect(output<&THIEventFromData::getData>(sampleBridge_));
    sampleBridge_.onEvent.connect(input<&ThiInlineCode_3D2D170::doSample>(processor_));
    // No stream exists yet at link time, and later ones may replace the first, so play_ is given
    // the stream's handle variable instead of a handle.
    play_.setChannel(playbackStream_.handleVariable());

    // Fields 1..4 of the settings: receive, transmit, channel, duplex.
    THIMultiElement* selectors[] = {&receiveSelector_, &transmitSelector_, &channelSelector_,
                                    &duplexSelector_};
    // The array order is the field order in the settings file, and one index serves both loading
    // and saving. The third field, for example, arrives at event 2 and goes to channelSelector_,
    // whose value is pulled from data input 2 on saving. Reordering the array would give existing
    // files another meaning.
    for (int field = 0; field < 4; ++field) {
        settings_.onEvent(field).connect(input<&THIMultiElement::doWork>(*selectors[field], 0));
        settings_.dataInput(field).connect(output<&THIMultiElement::getData>(*selectors[field], 0));
    }

    // Container inputs 1 and 2 of the recording panel: recording lost (with the
    // text to show), devices to be listed afresh.
    notices_.onCaptureLost.connect(input<&THIFormatStr::doString>(captureLostText_));
    captureLostText_.onResult.connect(input<&THIMultiElement::doWork>(recordingPanel_, 1));
    notices_.onServerLost.connect(input<&THIDoData::doData>(serverLostText_));
    serverLostText_.onEventData.connect(input<&THIMultiElement::doWork>(recordingPanel_, 1));
    notices_.onServerBack.connect(input<&THIHub::doEvent>(serverBackHub_));
    // Creates the stream anew before the device list is refreshed.
    serverBackHub_.onEvent(1).connect(input<&THIBASS_StreamCreate::doCreate>(playbackStream_));
    serverBackHub_.onEvent(2).connect(input<&THIMultiElement::doWork>(recordingPanel_, 2));
    notices_.onDevicesChanged.connect(input<&THIMultiElement::doWork>(recordingPanel_, 2));
    notices_.onPlaybackLost.connect(input<&THIHub::doEvent>(playbackLostHub_));
    // Playback is restored before the message is shown, so the sound does not wait for the box.
    playbackLostHub_.onEvent(1).connect(input<&THIBASS_StreamCreate::doCreate>(playbackStream_));
    playbackLostHub_.onEvent(2).connect(input<&THIFormatStr::doString>(playbackLostText_));
    playbackLostText_.onResult.connect(input<&THIMessage::doMessage>(playbackLostBox_));
    notices_.onWarning.connect(input<&THIMessage::doMessage>(warningBox_));
    notices_.onGraphRate.connect(input<&THIQuestion::doQuestion>(graphRateQuestion_));
    // Only a yes is linked; any other answer leaves the rate as it is.
    graphRateQuestion_.onYes.connect(input<&THIBASS_AllowRate::doAllow>(allowRate_));
    allowRate_.onResult.connect(input<&THIMessage::doMessage>(allowRateBox_));

    mainWindow_.onKeyUp.connect(input<&THIMultiElement::doWork>(duplexSelector_, 1));
    // Saving pulls the selectors' values through the links made above, so the dispatch must still
    // be on and the selectors alive when onClose is raised.
    mainWindow_.onClose.connect(input<&THIMultiElement::doWork>(settings_, 1));
}

// The lambdas capture local variables by reference, so build() must call them before it returns.
// The types created here are the ones the accessors at the end of the file cast to.
void TClassMainForm_25F1510::buildChildren() {
    QWidget& client = mainWindow_.client();
    QWidget* owner = &mainWindow_.window();
    recordingPanel_.build([&](THIMultiElement& c) {
        return std::make_unique<TClassChildPanel_265AB50>(c, client, owner, sound_);
    });
    transmitSelector_.build(
        [&](THIMultiElement& c) { return std::make_unique<TClassChildPanel_265AD60>(c, client); });
    channelSelector_.build(
        [&](THIMultiElement& c) { return std::make_unique<TClassChildPanel_265B0D0>(c, client); });
    receiveSelector_.build(
        [&](THIMultiElement& c) { return std::make_unique<TClassChildPanel_265B180>(c, client); });
    duplexSelector_.build(
        [&](THIMultiElement& c) { return std::make_unique<TClassChildPanel_265B2E0>(c, client); });
    // No file name is passed, so the window uses the element's default one.
    settings_.build(
        [](THIMultiElement& c) { return std::make_unique<TClassMultiElementEx_265B440>(c); });
}

bool TClassMainForm_25F1510::start() {
    // Must come before mainWindow_.start(), whose onCreate travels over the links.
    link_dispatch::set(true);
    mainWindow_.start();
    // Closed during start-up: the settings are saved and the audio is stopped, so the
    // window must not come up with its links off.
    if (mainWindow_.closed()) return false;
    mainWindow_.show();
    TData none;
    // Comes after show(), and is not reached when the window was closed during start-up.
    notices_.doReady(none);
    return true;
}

// The static_cast checks nothing at run time: it relies on buildChildren() having put exactly this
// type into the container. Changing a panel's type there means changing its accessor too.
TClassChildPanel_265AB50& TClassMainForm_25F1510::recordingPanel() {
    return static_cast<TClassChildPanel_265AB50&>(*recordingPanel_.child());
}
TClassChildPanel_265AD60& TClassMainForm_25F1510::transmitSelector() {
    return static_cast<TClassChildPanel_265AD60&>(*transmitSelector_.child());
}
TClassChildPanel_265B0D0& TClassMainForm_25F1510::channelSelector() {
    return static_cast<TClassChildPanel_265B0D0&>(*channelSelector_.child());
}
TClassChildPanel_265B180& TClassMainForm_25F1510::receiveSelector() {
    return static_cast<TClassChildPanel_265B180&>(*receiveSelector_.child());
}
TClassChildPanel_265B2E0& TClassMainForm_25F1510::duplexSelector() {
    return static_cast<TClassChildPanel_265B2E0&>(*duplexSelector_.child());
}
// Gives access to the child behind settings_, which exists once the constructor has run
// buildChildren().
TClassMultiElementEx_265B440& TClassMainForm_25F1510::settings() {
    return static_cast<TClassMultiElementEx_265B440&>(*settings_.child());
}

}  // namespace kavo
