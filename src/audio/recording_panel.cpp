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

TClassChildPanel_265AB50::TClassChildPanel_265AB50(THIMultiElement& container, QWidget& parent,
                                                   QWidget* messageOwner,
                                                   sound::SoundLibrary& sound)
    : TClassMultiBase(container),
      panel_(parent, panelSettings()),
      points_(container, 3, 0),
      inputSetter_(sound),
      constantOne_(TData(1)),
      capture_(sound),
      captureHub_(2),
      constantZero_(TData(0)),
      prompt_(panel_.widget(), promptSettings()),
      closeHub_(2),
      openHub_(4),
      deviceOpener_(sound),
      deviceErrorBox_({"InitRecord failed!", "Error"}, messageOwner),
      inputLister_(sound),
      deviceList_(panel_.widget(), listSettings({5, 5, 185, 21}, "Select device", true,
                                                "Choosing a recording device opens it and "
                                                "lists its inputs in the next list.")),
      inputList_(panel_.widget(), listSettings({195, 5, 175, 21}, "Select input", false,
                                               "Choosing an input switches it on at full "
                                               "volume, closes this panel and starts "
                                               "transmit and receive.")),
      deviceLister_(sound),
      inputHub_(2),
      devicePickHub_(3),
      lostHub_(8),
      inputOff_(TData(0)),
      refreshHub_(4),
      lostBox_({"", "Error"}, messageOwner),
      listedHub_(2),
      inputPickHub_(2),
      startedHub_(2) {
    points_.entry(0).connect(input<&THIHub::doEvent>(openHub_));
    openHub_.onEvent(1).connect(input<&THIPanel::doBringToFront>(panel_));
    openHub_.onEvent(2).connect(input<&CaptureResume::doListingStart>(resume_));
    openHub_.onEvent(3).connect(input<&THIBASS_RecordDevices::doEnum>(deviceLister_));
    openHub_.onEvent(4).connect(input<&CaptureResume::doListingEnd>(resume_));
    deviceLister_.onEnum.connect(input<&THIHub::doEvent>(listedHub_));
    listedHub_.onEvent(1).connect(input<&THIComboBox::doAdd>(deviceList_));
    listedHub_.onEvent(2).connect(input<&CaptureResume::doListed>(resume_));

    deviceList_.onSelect.connect(input<&THIHub::doEvent>(devicePickHub_));
    devicePickHub_.onEvent(1).connect(input<&CaptureResume::doPickDevice>(resume_));
    devicePickHub_.onEvent(2).connect(input<&THIComboBox::doClear>(inputList_));
    devicePickHub_.onEvent(3).connect(input<&THIBASS_RecordCenter::doInit>(deviceOpener_));
    deviceOpener_.onError.connect(input<&THIMessage::doMessage>(deviceErrorBox_));
    deviceOpener_.onInit.connect(input<&THIBASS_RecordInput::doEnum>(inputLister_));
    inputLister_.onEnum.connect(input<&THIHub::doEvent>(inputHub_));
    inputHub_.onEvent(1).connect(input<&THIComboBox::doEnabled>(inputList_));
    inputHub_.onEvent(2).connect(input<&THIComboBox::doAdd>(inputList_));

    inputList_.onSelect.connect(input<&THIHub::doEvent>(inputPickHub_));
    inputPickHub_.onEvent(1).connect(input<&CaptureResume::doPickInput>(resume_));
    inputPickHub_.onEvent(2).connect(input<&THIBASS_InputControl::doSetInput>(inputSetter_));
    inputSetter_.Volume.connect(output<&THIMemory::getValue>(constantOne_));
    inputSetter_.On.connect(output<&THIMemory::getValue>(constantOne_));
    inputSetter_.onSetInput.connect(input<&THIHub::doEvent>(captureHub_));
    captureHub_.onEvent(1).connect(input<&THIDoData::doData>(constantZero_));
    captureHub_.onEvent(2).connect(input<&THIBASS_RecordStart::doStart>(capture_));
    constantZero_.onEventData.connect(input<&THIHub::doEvent>(closeHub_));
    closeHub_.onEvent(1).connect(input<&THIPanel::doVisible>(panel_));
    closeHub_.onEvent(2).connect(input<&THIPanel::doEnabledChildren>(panel_));

    capture_.onStart.connect(input<&THIHub::doEvent>(startedHub_));
    startedHub_.onEvent(1).connect(input<&THIEditMulti::doWork>(points_, 0));
    startedHub_.onEvent(2).connect(input<&CaptureResume::doStarted>(resume_));
    capture_.onCapture.connect(input<&THIEditMulti::doWork>(points_, 1));

    points_.entry(1).connect(input<&THIHub::doEvent>(lostHub_));
    lostHub_.onEvent(1).connect(input<&THIEditMulti::doWork>(points_, 0));
    lostHub_.onEvent(2).connect(input<&THIPanel::doBringToFront>(panel_));
    lostHub_.onEvent(3).connect(input<&THIPanel::doEnabledChildren>(panel_));
    lostHub_.onEvent(4).connect(input<&THIComboBox::doClear>(inputList_));
    lostHub_.onEvent(5).connect(input<&THIDoData::doData>(inputOff_));
    lostHub_.onEvent(6).connect(input<&CaptureResume::doLost>(resume_));
    lostHub_.onEvent(7).connect(input<&THIHub::doEvent>(refreshHub_));
    lostHub_.onEvent(8).connect(input<&THIMessage::doMessage>(lostBox_));
    inputOff_.onEventData.connect(input<&THIComboBox::doEnabled>(inputList_));

    points_.entry(2).connect(input<&THIHub::doEvent>(refreshHub_));
    refreshHub_.onEvent(1).connect(input<&CaptureResume::doListingStart>(resume_));
    refreshHub_.onEvent(2).connect(input<&THIComboBox::doClear>(deviceList_));
    refreshHub_.onEvent(3).connect(input<&THIBASS_RecordDevices::doEnum>(deviceLister_));
    refreshHub_.onEvent(4).connect(input<&CaptureResume::doListingEnd>(resume_));

    resume_.onBack.connect(input<&THIMessage::doClose>(lostBox_));
    resume_.onPickDevice.connect(input<&THIHub::doEvent>(devicePickHub_));
    resume_.onPickInput.connect(input<&THIHub::doEvent>(inputPickHub_));

    setPoints(points_);
}

}  // namespace kavo
