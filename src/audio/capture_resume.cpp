/*
 * Remembers a device by its driver string, because its position can differ from one listing to the
 * next. A pick stays provisional until doStarted copies it, and doListingEnd looks that copy up in
 * the newest listing.
 */
#include "audio/capture_resume.h"

namespace kavo {

void CaptureResume::doListingStart(TData&) {
    listing_.clear();
}

void CaptureResume::doListed(TData& value) {
    listing_.push_back(ListedDevice::from(value));
}

int CaptureResume::positionOf(const std::string& driver) const {
    for (std::size_t i = 0; i < listing_.size(); ++i)
        if (listing_[i].driver == driver) return static_cast<int>(i);
    return -1;
}

void CaptureResume::doListingEnd(TData&) {
    const int position = positionOf(started_.driver);
    // A listing that turns Lost into Gone also returns below, so resuming takes a later listing.
    if (state_ == State::Lost && position < 0) state_ = State::Gone;
    if (state_ != State::Gone || position < 0) return;
    // Back under the same name: the pick below starts the capture as the user's did.
    state_ = State::Idle;
    onBack.raise(TData(started_.name));
    onPickDevice.raise(position);
    // Must come after the device pick, since doPickDevice resets the input to -1 and doStarted
    // then ignores the start.
    onPickInput.raise(startedInput_);
}

void CaptureResume::doPickDevice(TData& value) {
    const int position = value.toInt();
    // With 2 devices listed, positions -1 and 2 both give an empty driver.
    picked_ = position >= 0 && static_cast<std::size_t>(position) < listing_.size()
                  ? listing_[static_cast<std::size_t>(position)]
                  : ListedDevice{};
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
