/*
 * Answers the program's questions about recording devices from two things it keeps: the numbered
 * list and the source opened last. Each query first asks `server_` for a connection, and that call
 * may empty both through forget(). So names are copied before the call, and a source is read into
 * a local that replaces the kept one only when the read succeeded.
 */
#include "platform/sound/pulse/pulse_recording_selection.h"

#include <pulse/error.h>

namespace kavo::sound {

void PulseRecordingSelection::forget() {
    sources_.clear();
    current_.reset();
}

bool PulseRecordingSelection::fetchAll() {
    const PulseConnection* c = server_();
    return c && listSources(*c, sources_, error_);
}

bool PulseRecordingSelection::fetch(std::string name, PulseSource& source) {
    // `name` is a copy: connecting anew forgets the list and the source it may come from.
    const PulseConnection* c = server_();
    return c && findSource(*c, name, source, error_);
}

bool PulseRecordingSelection::info(std::uint32_t device, DeviceInfo& info) {
    // Device 0 starts a listing: the list is taken afresh from the server.
    if ((device == 0 || sources_.empty()) && !fetchAll()) return false;
    if (device >= sources_.size()) {
        error_ = PA_ERR_NOENTITY;
        return false;
    }
    const PulseSource& s = sources_[device];
    info.name = s.description;
    info.driver = s.name;
    // The open device is marked by name, since its number may belong to another source after a new
    // listing.
    info.flags = kDeviceEnabled | (s.isDefault ? kDeviceDefault : 0u) |
                 (s.isMonitor ? kDeviceLoopback : 0u) |
                 (current_ && current_->name == s.name ? kDeviceInit : 0u);
    return true;
}

bool PulseRecordingSelection::open(int device) {
    if (sources_.empty() && !fetchAll()) return false;
    const PulseSource* chosen = nullptr;
    if (device < 0) {
        // With no source marked as default, `chosen` stays null and the call fails with
        // PA_ERR_NOENTITY.
        for (const PulseSource& s : sources_) {
            if (s.isDefault) chosen = &s;
        }
    } else if (static_cast<std::size_t>(device) < sources_.size()) {
        chosen = &sources_[static_cast<std::size_t>(device)];
    }
    if (!chosen) {
        error_ = PA_ERR_NOENTITY;
        return false;
    }
    // By name: a device listed at this position that has gone since is not
    // replaced by whatever stands there now.
    PulseSource fresh;
    // `chosen` points into the list, which fetch may empty by way of `server_`, so it is not used
    // after this.
    if (!fetch(chosen->name, fresh)) return false;
    current_ = std::move(fresh);
    return true;
}

bool PulseRecordingSelection::hasInput(int input) {
    if (input >= 0 && static_cast<std::size_t>(input) < current_->inputCount()) return true;
    error_ = PA_ERR_NOENTITY;
    return false;
}

// Answers from the kept source without asking the server: with two ports, inputs 0 and 1 have
// names and 2 gives nullopt.
std::optional<std::string> PulseRecordingSelection::inputName(int input) const {
    if (!current_ || input < 0) return std::nullopt;
    const auto index = static_cast<std::size_t>(input);
    if (current_->ports.empty()) {
        if (index == 0) return current_->description;
        return std::nullopt;
    }
    if (index >= current_->ports.size()) return std::nullopt;
    const PulsePort& port = current_->ports[index];
    return port.description.empty() ? port.name : port.description;
}

std::uint32_t PulseRecordingSelection::input(int input, float* volume) {
    if (!current_) {
        error_ = PA_ERR_BADSTATE;
        return kInputError;
    }
    PulseSource fresh;
    if (!fetch(current_->name, fresh)) return kInputError;
    current_ = std::move(fresh);
    if (!hasInput(input)) return kInputError;
    // With ports, only the active port counts: a muted source still reports that port as on.
    // Without ports the mute alone decides.
    const bool on =
        current_->ports.empty()
            ? !current_->muted
            : current_->ports[static_cast<std::size_t>(input)].name == current_->activePort;
    if (volume) *volume = current_->volume;
    return on ? 0u : kInputOff;
}

bool PulseRecordingSelection::setInput(int input, std::uint32_t flags, float volume) {
    if (!current_) {
        error_ = PA_ERR_BADSTATE;
        return false;
    }
    // Taken before `server_` runs, which may reset `current_` and the name with it.
    const std::string name = current_->name;
    const PulseConnection* c = server_();
    if (!c) return false;
    // Connecting anew forgot the source: it is read again by name, as after every switch.
    if (!current_) {
        PulseSource fresh;
        if (!fetch(name, fresh)) return false;
        current_ = std::move(fresh);
    }
    if (!hasInput(input)) return false;
    // On wins when both flags are set.
    const InputSwitch how = (flags & kInputOn) != 0    ? InputSwitch::On
                            : (flags & kInputOff) != 0 ? InputSwitch::Off
                                                       : InputSwitch::Keep;
    const bool ok =
        switchInput(*c, *current_, static_cast<std::size_t>(input), how, volume, error_);
    // Read again whether or not the switch worked; the result stays the switch's own even when
    // this read fails.
    PulseSource fresh;
    if (fetch(name, fresh)) current_ = std::move(fresh);
    return ok;
}

}  // namespace kavo::sound
