#pragma once
// LivePlayback: where the program without a window plays. The output named on its
// command line (a server name, or a description only one output has), else the
// default output; while the named output is not listed, the default output, and
// back on the named one when it is listed again. A lost output is played anew as
// the window plays it anew.
//
// Inputs:
//   doPlace          the playback stream is to be made (the start, the server back):
//                    on the named output if it is listed, else on the default one
//   doOutputsChanged outputs came or went: back on the named output when it is
//                    listed again, on the default one when it went
//   doLost           text (the output): the stream's output was lost; a word about
//                    an output this part plays on no more is old news and ignored
//   doCreateFailed   the stream could not be made: on the default output instead
// Events:
//   onCreate         makes the stream (THIBASS_StreamCreate::doCreate) on the output
//                    set (SoundLibrary::setOutput) just before
//   onLine           text: what changed, for a line on standard error
//   onUsageError     text: the name is the description of several outputs (named
//                    by their server names) and chooses none of them
// Main thread only. The stream's handle is read from the stream component.

#include <atomic>
#include <string>
#include <vector>

#include "audio/listed_device.h"
#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo::headless {

class LivePlayback {
  public:
    LivePlayback(sound::SoundLibrary& sound, std::string wanted);

    void setStream(const std::atomic<sound::Handle>& handle) noexcept { stream_ = &handle; }

    void doPlace(TData& value);
    void doOutputsChanged(TData& value);
    void doLost(TData& value);
    void doCreateFailed(TData& value);

    Event onCreate;
    Event onLine;
    Event onUsageError;

  private:
    struct Target {
        std::string driver;  // empty: the default output
        std::string name;    // its description, as notices name it
    };

    // Where the stream belongs now; false (onUsageError raised) when the name is shared.
    bool findTarget(Target& target);
    // The outputs as listed now, and the default one among them.
    std::vector<ListedDevice> listOutputs(Target& fallback);
    // Makes the stream anew on `target`, the one before freed.
    void playOn(const Target& target);
    void tell(const std::string& text) { onLine.raise(TData(text)); }

    sound::SoundLibrary& sound_;
    std::string wanted_;
    const std::atomic<sound::Handle>* stream_ = nullptr;
    bool placed_ = false;  // a stream was made once
    Target current_;
};

}  // namespace kavo::headless
