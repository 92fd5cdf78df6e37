/*
 * Gathers each listing of devices and, while armed, turns the wanted names into positions at its
 * end. A found device is picked by raising onPickDevice, and the inputs that come in during that
 * call are then searched for the wanted one. Nothing here disarms after a miss, so each later
 * listing tries again until doStarted.
 */
#include "audio/named_pick.h"

namespace kavo {

void NamedPick::doWant(TData& value) {
    TData items = value;
    device_ = items.takeFirst().toStr();
    input_ = items.takeFirst().toStr();
    armed_ = true;
}

void NamedPick::doListingStart(TData&) {
    listing_.clear();
}

void NamedPick::doListed(TData& value) {
    listing_.push_back(ListedDevice::from(value));
}

void NamedPick::doListingEnd(TData&) {
    if (!armed_) return;
    const NameMatch match = matchName(listing_, device_);
    if (match.position >= 0) {
        pick(match.position);
        return;
    }
    // Both answers start with the name asked for; the devices follow as items.
    TData answer(device_);
    if (match.sharing.empty()) {
        for (const ListedDevice& d : listing_)
            answer.addItem(TData(d.driver + " (\"" + d.name + "\")"));
        onDeviceMissing.raise(std::move(answer));
        return;
    }
    for (const int i : match.sharing)
        answer.addItem(TData(listing_[static_cast<std::size_t>(i)].driver));
    onDeviceShared.raise(std::move(answer));
}

void NamedPick::pick(int position) {
    // Cleared before the raise, because doOpenError may set it during the raise.
    openFailed_ = false;
    onPickDevice.raise(position);
    // The raise has opened the device and filled inputs_ by now. A capture started meanwhile has
    // cleared armed_, and then no input may be picked.
    if (!armed_ || openFailed_) return;
    const int input = inputPosition();
    if (input >= 0) {
        onPickInput.raise(input);
        return;
    }
    TData answer(input_);
    for (const Input& i : inputs_) answer.addItem(TData(i.name));
    onInputMissing.raise(std::move(answer));
}

int NamedPick::inputPosition() const {
    for (std::size_t i = 0; i < inputs_.size(); ++i)
        if (input_.empty() ? inputs_[i].on : inputs_[i].name == input_) return static_cast<int>(i);
    // Without a name and with no input on, the first one serves; a name that is not found gives -1
    // even when inputs exist.
    return input_.empty() && !inputs_.empty() ? 0 : -1;
}

void NamedPick::doInputListingStart(TData&) {
    inputs_.clear();
}

void NamedPick::doInputListed(TData& value) {
    TData items = value;
    Input input;
    input.name = items.takeFirst().toStr();
    items.takeFirst();  // the volume
    input.on = items.takeFirst().toInt() != 0;
    inputs_.push_back(std::move(input));
}

void NamedPick::doOpenError(TData&) {
    openFailed_ = true;
}

void NamedPick::doStarted(TData&) {
    armed_ = false;
}

}  // namespace kavo
