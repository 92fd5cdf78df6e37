#include "audio/capture_resume.h"

#include <cstdio>

namespace kavo {

void CaptureResume::doListingStart(TData&) {
    listing_.clear();
}

void CaptureResume::doListed(TData& value) {
    TData items = value;
    Device device;
    device.name = items.takeFirst().toStr();
    device.driver = items.takeFirst().toStr();
    listing_.push_back(std::move(device));
}

int CaptureResume::positionOf(const std::string& driver) const {
    for (std::size_t i = 0; i < listing_.size(); ++i)
        if (listing_[i].driver == driver) return static_cast<int>(i);
    return -1;
}

void CaptureResume::doListingEnd(TData&) {
    const int position = positionOf(started_.driver);
    if (state_ == State::Lost && position < 0) state_ = State::Gone;
    if (state_ != State::Gone || position < 0) return;
    // Back under the same name: the pick below starts the capture as the user's did.
    state_ = State::Idle;
    std::fprintf(stderr, "KAVO: the recording device \"%s\" is back: recording from it again\n",
                 started_.name.c_str());
    onBack.raise(TData(started_.name));
    onPickDevice.raise(position);
    onPickInput.raise(startedInput_);
}

void CaptureResume::doPickDevice(TData& value) {
    const int position = value.toInt();
    picked_ = position >= 0 && static_cast<std::size_t>(position) < listing_.size()
                  ? listing_[static_cast<std::size_t>(position)]
                  : Device{};
    pickedInput_ = -1;
    state_ = State::Idle;
}

void CaptureResume::doPickInput(TData& value) {
    pickedInput_ = value.toInt();
}

void CaptureResume::doStarted(TData&) {
    if (picked_.driver.empty() || pickedInput_ < 0) return;
    started_ = picked_;
    startedInput_ = pickedInput_;
    state_ = State::Capturing;
}

void CaptureResume::doLost(TData&) {
    if (state_ == State::Capturing) state_ = State::Lost;
}

}  // namespace kavo
