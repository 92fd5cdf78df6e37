/*
 * Connects the live capture to what the user sees: two lists, the panel itself and two message
 * boxes. Selections in the lists go to live_ as picks, and its events come back to fill the lists,
 * hide the panel or bring it back. The container's points carry requests in and the processor's
 * reset and captured buffers out. All of this is wired once in the constructor, and no other
 * method here handles events.
 */
#include "audio/recording_panel.h"

namespace kavo {

namespace {

THIPanel::Settings panelSettings() {
    THIPanel::Settings s;
    s.rect = {0, 0, 379, 95};
    s.alignClient = true;
    s.accessibleName = "Recording device and input";
    s.accessibleDescription =
        "Pick the recording device, then one of its inputs: transmit and receive start then.";
    return s;
}

THILabel::Settings promptSettings() {
    THILabel::Settings s;
    s.text = "Select the input";
    s.rect = {155, 35, 78, 17};
    s.autoSize = true;
    return s;
}

// Shared by both lists. The device list starts enabled, the input list disabled, as there are no
// inputs to choose before a device is picked.
THIComboBox::Settings listSettings(const Rect& rect, const char* text, bool enabled,
                                   const char* accessibleDescription) {
    THIComboBox::Settings s;
    s.rect = rect;
    s.text = text;
    s.enabled = enabled;
    s.accessibleDescription = accessibleDescription;
    return s;
}

}  // namespace

// Members are built in the order the header declares them: panel_ has to stay ahead of prompt_ and
// the two lists, which are created on its widget.
TClassChildPanel_265AB50::TClassChildPanel_265AB50(THIMultiElement& container, QWidget& parent,
                                                   QWidget* messageOwner,
                                                   sound::SoundLibrary& sound)
    : TClassMultiBase(container),
      panel_(parent, panelSettings()),
      points_(container, 3, 0),
      live_(sound),
      constantZero_(TData(0)),
      prompt_(panel_.widget(), promptSettings()),
      closeHub_(2),
      openHub_(2),
      deviceErrorBox_({"InitRecord failed!", "Error"}, messageOwner),
      deviceList_(panel_.widget(), listSettings({5, 5, 185, 21}, "Select device", true,
                                                "Choosing a recording device opens it and "
                                                "lists its inputs in the next list.")),
      inputList_(panel_.widget(), listSettings({195, 5, 175, 21}, "Select input", false,
                                               "Choosing an input switches it on at full "
                                               "volume, closes this panel and starts "
                                               "transmit and receive.")),
      inputHub_(2),
      lostHub_(2),
      panelBackHub_(4),
      inputOff_(TData(0)),
      lostBox_({"", "Error"}, messageOwner),
      backHub_(2),
      backText_(1, "KAVO: the recording device \"%1\" is back: recording from it again") {
    // Opening shows the panel first and then asks for a listing, which refills the device list
    // from empty.
    points_.entry(0).connect(input<&THIHub::doEvent>(openHub_));
    openHub_.onEvent(1).connect(input<&THIPanel::doBringToFront>(panel_));
    openHub_.onEvent(2).connect(input<&LiveCapture::doList>(live_));
    live_.onListingStart.connect(input<&THIComboBox::doClear>(deviceList_));
    live_.onListed.connect(input<&THIComboBox::doAdd>(deviceList_));

    deviceList_.onSelect.connect(input<&LiveCapture::doPickDevice>(live_));
    // Empties the old inputs at the pick, before the new device's inputs arrive, so a position in
    // the list cannot refer to the previous device.
    live_.onInputListingStart.connect(input<&THIComboBox::doClear>(inputList_));
    live_.onOpenError.connect(input<&THIMessage::doMessage>(deviceErrorBox_));
    live_.onInputListed.connect(input<&THIHub::doEvent>(inputHub_));
    inputHub_.onEvent(1).connect(input<&THIComboBox::doEnabled>(inputList_));
    inputHub_.onEvent(2).connect(input<&THIComboBox::doAdd>(inputList_));

    inputList_.onSelect.connect(input<&LiveCapture::doPickInput>(live_));
    // Whatever onInputSet carries is replaced by 0, which closeHub_ then hands to doVisible and
    // doEnabledChildren: the panel goes away just before the capture starts.
    live_.onInputSet.connect(input<&THIDoData::doData>(constantZero_));
    constantZero_.onEventData.connect(input<&THIHub::doEvent>(closeHub_));
    closeHub_.onEvent(1).connect(input<&THIPanel::doVisible>(panel_));
    closeHub_.onEvent(2).connect(input<&THIPanel::doEnabledChildren>(panel_));
    // Output 0 means "reset the processor" and is raised here at a start and again below by
    // onReset at a loss.
    live_.onStart.connect(input<&THIEditMulti::doWork>(points_, 0));
    // Runs on the recording thread, so whatever is connected to output 1 must not touch widgets
    // directly.
    live_.onCapture.connect(input<&THIEditMulti::doWork>(points_, 1));

    points_.entry(1).connect(input<&THIHub::doEvent>(lostHub_));
    lostHub_.onEvent(1).connect(input<&LiveCapture::doLost>(live_));
    // The box comes second: when it opens, doLost has already reset the processor, brought the
    // panel back and listed the devices.
    lostHub_.onEvent(2).connect(input<&THIMessage::doMessage>(lostBox_));
    live_.onReset.connect(input<&THIEditMulti::doWork>(points_, 0));
    live_.onLost.connect(input<&THIHub::doEvent>(panelBackHub_));
    panelBackHub_.onEvent(1).connect(input<&THIPanel::doBringToFront>(panel_));
    panelBackHub_.onEvent(2).connect(input<&THIPanel::doEnabledChildren>(panel_));
    panelBackHub_.onEvent(3).connect(input<&THIComboBox::doClear>(inputList_));
    // Turns the loss text into 0 for the input list's doEnabled. It follows doEnabledChildren so
    // that the list's own state is set last.
    panelBackHub_.onEvent(4).connect(input<&THIDoData::doData>(inputOff_));
    inputOff_.onEventData.connect(input<&THIComboBox::doEnabled>(inputList_));

    // Goes straight to doList and not through openHub_, so a change of devices refreshes the list
    // without bringing the panel over the main window.
    points_.entry(2).connect(input<&LiveCapture::doList>(live_));

    live_.onBack.connect(input<&THIHub::doEvent>(backHub_));
    // The device name takes the place of %1: for "Mic" the line reads: KAVO: the recording device
    // "Mic" is back: recording from it again.
    backHub_.onEvent(1).connect(input<&THIFormatStr::doString>(backText_));
    backText_.onResult.connect(input<&THIErrorLine::doWrite>(backLine_));
    backHub_.onEvent(2).connect(input<&THIMessage::doClose>(lostBox_));

    setPoints(points_);
}

}  // namespace kavo
