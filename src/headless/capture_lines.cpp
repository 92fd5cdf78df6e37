/*
 * Turns capture events into lines of text, raised as onLine, or as onUsageError when the name
 * picks no device or input. The listing collected between doListingStart and the start lets
 * doStarted name the device found. Two pieces of state hold back repeats: resumed_ drops the start
 * that follows a return, and lastMissing_ drops a missing report whose listed devices have not
 * changed.
 */
#include "headless/capture_lines.h"

namespace kavo::headless {

namespace {

// The items after the first of `value`, joined by ", "; "none" when there are none.
std::string restJoined(const TData& value) {
    // A copy, because takeFirst removes items and the callers also read the name from value. Items
    // A, B, C give "B, C".
    TData items = value;
    items.takeFirst();
    std::string text;
    while (items.itemCount() > 0) {
        if (!text.empty()) text += ", ";
        text += items.takeFirst().toStr();
    }
    return text.empty() ? "none" : text;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

CaptureLines::CaptureLines(sound::SoundLibrary& sound, std::string device)
    : sound_(sound), device_(std::move(device)) {}

void CaptureLines::doListingStart(TData&) {
    listing_.clear();
}

void CaptureLines::doListed(TData& value) {
    listing_.push_back(ListedDevice::from(value));
}

void CaptureLines::doStarted(TData&) {
    // A start ends the missing spell, so the next missing report is told even with the same
    // devices listed.
    lastMissing_.clear();
    if (resumed_) {
        resumed_ = false;
        return;
    }
    const NameMatch match = matchName(listing_, device_);
    // A negative position means no match; the configured name then stands for both the name and
    // the driver.
    const ListedDevice found = match.position >= 0
                                   ? listing_[static_cast<std::size_t>(match.position)]
                                   : ListedDevice{device_, device_};
    tell("recording from " + quoted(found.name) + " (" + found.driver + ")");
}

void CaptureLines::doBack(TData& value) {
    resumed_ = true;
    tell("the recording device " + quoted(value.toStr()) + " is back: recording from it again");
}

void CaptureLines::doLost(TData& value) {
    tell(value.toStr());
}

void CaptureLines::doMissing(TData& value) {
    // Told again only when other devices are listed, not at every listing.
    const std::string listed = restJoined(value);
    // restJoined gives "none" rather than an empty text, so the first report after a start always
    // differs from the cleared lastMissing_.
    if (listed == lastMissing_) return;
    lastMissing_ = listed;
    tell("the recording device " + quoted(value.toStr()) +
         " is not listed: waiting for it; listed: " + listed);
}

void CaptureLines::doShared(TData& value) {
    onUsageError.raise(TData(quoted(value.toStr()) +
                             " is the description of several recording devices; name one by "
                             "its server name: " +
                             restJoined(value)));
}

void CaptureLines::doInputMissing(TData& value) {
    onUsageError.raise(TData("the recording device " + quoted(device_) + " has no input " +
                             quoted(value.toStr()) + "; its inputs: " + restJoined(value)));
}

void CaptureLines::doOpenError(TData& value) {
    tell("the recording device " + quoted(device_) + " cannot be opened: " +
         sound_.errorText(value.toInt()) + "; trying again when the devices change");
}

}  // namespace kavo::headless
