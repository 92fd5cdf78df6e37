/*
 * Joins the recording elements, the resume and the pick by name into fixed chains of events. A
 * value that enters a hub goes to its numbered outputs in turn, so renumbering an output changes
 * the order of the steps. A listing, a device pick and an input pick each have one hub as
 * entrance, whether the face, resume_ or namedPick_ asks. The constructor makes the connections
 * once, and events drive the work from then on.
 */
#include "audio/live_capture.h"

namespace kavo {

// Each hub's number must cover the highest onEvent() that link() connects on it: listHub_ has five
// outputs because a listing takes five steps.
LiveCapture::LiveCapture(sound::SoundLibrary& sound)
    : deviceLister_(sound),
      deviceOpener_(sound),
      inputLister_(sound),
      inputSetter_(sound),
      constantOne_(TData(1)),
      capture_(sound),
      listHub_(5),
      listedHub_(3),
      listingEndHub_(3),
      devicePickHub_(4),
      openErrorHub_(2),
      inputListedHub_(2),
      inputPickHub_(2),
      captureHub_(2),
      startedHub_(3),
      lostHub_(4),
      nameHub_(2) {
    link();
}

void LiveCapture::link() {
    // A listing of the devices.
    listHub_.onEvent(1).connect(input<&CaptureResume::doListingStart>(resume_));
    listHub_.onEvent(2).connect(input<&NamedPick::doListingStart>(namedPick_));
    listHub_.onEvent(3).connect(passOn(onListingStart));
    // Comes after outputs 1 to 3, since doEnum brings in the devices: a later doListingStart would
    // wipe the ones namedPick_ has just gathered.
    listHub_.onEvent(4).connect(input<&THIBASS_RecordDevices::doEnum>(deviceLister_));
    deviceLister_.onEnum.connect(input<&THIHub::doEvent>(listedHub_));
    listedHub_.onEvent(1).connect(passOn(onListed));
    listedHub_.onEvent(2).connect(input<&CaptureResume::doListed>(resume_));
    listedHub_.onEvent(3).connect(input<&NamedPick::doListed>(namedPick_));
    // The listing is complete before the resume or the pick by name acts on it.
    listHub_.onEvent(5).connect(input<&THIHub::doEvent>(listingEndHub_));
    listingEndHub_.onEvent(1).connect(passOn(onListingEnd));
    listingEndHub_.onEvent(2).connect(input<&CaptureResume::doListingEnd>(resume_));
    // Last, after the resume: if that has already got a capture started, doStarted has disarmed
    // namedPick_ and this call does nothing.
    listingEndHub_.onEvent(3).connect(input<&NamedPick::doListingEnd>(namedPick_));

    // A device picked: opened, its inputs listed.
    devicePickHub_.onEvent(1).connect(input<&CaptureResume::doPickDevice>(resume_));
    devicePickHub_.onEvent(2).connect(input<&NamedPick::doInputListingStart>(namedPick_));
    devicePickHub_.onEvent(3).connect(passOn(onInputListingStart));
    devicePickHub_.onEvent(4).connect(input<&THIBASS_RecordCenter::doInit>(deviceOpener_));
    deviceOpener_.onError.connect(input<&THIHub::doEvent>(openErrorHub_));
    // NamedPick::pick() reads this flag as soon as its onPickDevice returns, so the error has to
    // reach it while the device is being opened.
    openErrorHub_.onEvent(1).connect(input<&NamedPick::doOpenError>(namedPick_));
    openErrorHub_.onEvent(2).connect(passOn(onOpenError));
    deviceOpener_.onInit.connect(input<&THIBASS_RecordInput::doEnum>(inputLister_));
    inputLister_.onEnum.connect(input<&THIHub::doEvent>(inputListedHub_));
    inputListedHub_.onEvent(1).connect(passOn(onInputListed));
    inputListedHub_.onEvent(2).connect(input<&NamedPick::doInputListed>(namedPick_));

    // An input picked: switched on at 100 %, then the capture starts.
    inputPickHub_.onEvent(1).connect(input<&CaptureResume::doPickInput>(resume_));
    inputPickHub_.onEvent(2).connect(input<&THIBASS_InputControl::doSetInput>(inputSetter_));
    // The setter reads both values from the same memory: 1 is full volume here and "on" in the
    // next line.
    inputSetter_.Volume.connect(output<&THIMemory::getValue>(constantOne_));
    inputSetter_.On.connect(output<&THIMemory::getValue>(constantOne_));
    inputSetter_.onSetInput.connect(input<&THIHub::doEvent>(captureHub_));
    captureHub_.onEvent(1).connect(passOn(onInputSet));
    captureHub_.onEvent(2).connect(input<&THIBASS_RecordStart::doStart>(capture_));
    capture_.onStart.connect(input<&THIHub::doEvent>(startedHub_));
    startedHub_.onEvent(1).connect(passOn(onStart));
    startedHub_.onEvent(2).connect(input<&CaptureResume::doStarted>(resume_));
    // Disarms the pick by name; still armed, it would pick its device again at the next listing,
    // in the middle of a running capture.
    startedHub_.onEvent(3).connect(input<&NamedPick::doStarted>(namedPick_));
    capture_.onCapture.connect(passOn(onCapture));

    // The capture lost.
    lostHub_.onEvent(1).connect(passOn(onReset));
    lostHub_.onEvent(2).connect(passOn(onLost));
    lostHub_.onEvent(3).connect(input<&CaptureResume::doLost>(resume_));
    // Last, so that the resume already knows of the loss when the new listing reaches it.
    lostHub_.onEvent(4).connect(input<&THIHub::doEvent>(listHub_));

    // The lost device back: picked again as before.
    resume_.onBack.connect(passOn(onBack));
    resume_.onPickDevice.connect(input<&THIHub::doEvent>(devicePickHub_));
    resume_.onPickInput.connect(input<&THIHub::doEvent>(inputPickHub_));

    // A pick by name: armed, then the devices listed.
    nameHub_.onEvent(1).connect(input<&NamedPick::doWant>(namedPick_));
    // Arming comes first because doListingEnd ignores a listing that ends while the pick is
    // unarmed.
    nameHub_.onEvent(2).connect(input<&THIHub::doEvent>(listHub_));
    namedPick_.onPickDevice.connect(input<&THIHub::doEvent>(devicePickHub_));
    namedPick_.onPickInput.connect(input<&THIHub::doEvent>(inputPickHub_));
    namedPick_.onDeviceMissing.connect(passOn(onDeviceMissing));
    namedPick_.onDeviceShared.connect(passOn(onDeviceShared));
    namedPick_.onInputMissing.connect(passOn(onInputMissing));
}

}  // namespace kavo
