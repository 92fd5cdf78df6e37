#pragma once
// The questions KAVO asks the server about its devices: the recording devices
// (sources) and outputs (sinks) as the server has them now, the server's name, and
// the switch of a source's input. Each call asks afresh and keeps nothing; the
// program's numbered list of recording devices is PulseRecordingSelection's.
// Window thread only; each query waits for the server under the connection's own
// time limit.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <pulse/stream.h>

#include "platform/sound/pulse/pulse_connection.h"

namespace kavo::sound {

struct PulsePort {
    std::string name;
    std::string description;
};

struct PulseSource {
    std::uint32_t index = 0;  // the server's index, as its events name it
    std::string name;
    std::string description;
    std::vector<PulsePort> ports;
    std::string activePort;
    float volume = 0.0f;
    bool muted = false;
    bool isDefault = false;
    bool isMonitor = false;
    std::uint32_t rate = 0;
    std::uint8_t channels = 0;
    std::string format;  // "s16le", "float32le", ...

    // A source without ports offers one input: the source itself.
    std::size_t inputCount() const { return ports.empty() ? 1 : ports.size(); }
};

struct PulseSink {
    std::string name;
    std::string description;
    std::uint32_t rate = 0;
    std::uint8_t channels = 0;
    std::string format;
    bool isDefault = false;
};

// Each returns false (with `error` set to a PA_ERR_* code) when the server did
// not answer in time or the connection failed.
bool listSources(const PulseConnection& c, std::vector<PulseSource>& sources, int& error);
bool findSource(const PulseConnection& c, const std::string& name, PulseSource& source, int& error);
bool listSinks(const PulseConnection& c, std::vector<PulseSink>& sinks, int& error);
bool findSink(const PulseConnection& c, const std::string& name, PulseSink& sink, int& error);

// The sink that `stream` plays on (lock not held).
bool findPlaybackSink(const PulseConnection& c, pa_stream* stream, PulseSink& sink, int& error);

// The server's own name: "pulseaudio", or "PulseAudio (on PipeWire 0.3.65)".
bool serverName(const PulseConnection& c, std::string& name, int& error);

enum class InputSwitch {
    Keep,  // left as it is
    On,    // its port made active, the source unmuted
    Off,   // the source muted
};

// Switches input `input` of `source` as `how` says, and sets the source's volume
// when `volume` >= 0.
bool switchInput(const PulseConnection& c, const PulseSource& source, std::size_t input,
                 InputSwitch how, float volume, int& error);

}  // namespace kavo::sound
