#pragma once
// The program's selection of a recording device: the devices as the program
// numbers them, and the one opened last with its inputs, kept between calls over
// the queries of pulse_device_queries.h. The list is read from the server at device 0 (or when none
// is kept) and kept for the numbers that follow; the device opened last is read afresh by name
// whenever its inputs are asked for or switched.
//
// Window thread only. The queries go over the connection that `server` returns;
// `server` connects anew after a loss (and may then call forget()), and returns
// null with the error code set when no server answers. Every failure sets the
// same error code, the library's.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sound/pulse/pulse_connection.h"
#include "platform/sound/pulse/pulse_device_queries.h"
#include "platform/sound/sound_library.h"

namespace kavo::sound {

class PulseRecordingSelection {
  public:
    using Server = std::function<const PulseConnection*()>;

    PulseRecordingSelection(Server server, int& error)
        : server_(std::move(server)), error_(error) {}

    // The sources in the server's own order, monitors included: name = the
    // source's description, driver = the source's name.
    bool info(std::uint32_t device, DeviceInfo& info);
    // Opens device `device` of the list, -1 the default source, read afresh by name.
    bool open(int device);
    // The source opened last, or null.
    const PulseSource* opened() const { return current_ ? &*current_ : nullptr; }
    // The source's ports (name = description); a source without ports has one
    // input, the source itself.
    std::optional<std::string> inputName(int input) const;
    // 0 or kInputOff (on = the active port, or the source unmuted without ports),
    // and the source's volume; kInputError on failure.
    std::uint32_t input(int input, float* volume);
    // kInputOn makes the port active and unmutes the source (it wins over
    // kInputOff, which mutes it); a volume >= 0 sets the source's volume.
    bool setInput(int input, std::uint32_t flags, float volume);
    // The list and the source opened last belong to a connection that is gone.
    void forget();

  private:
    bool fetchAll();
    bool fetch(std::string name, PulseSource& source);
    // The source opened last has input `input`; else the error is set. A source is open.
    bool hasInput(int input);

    Server server_;
    int& error_;
    std::vector<PulseSource> sources_;
    std::optional<PulseSource> current_;  // the source opened last
};

}  // namespace kavo::sound
