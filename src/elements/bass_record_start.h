#pragma once
// THIBASS_RecordStart: starts the capture and hands every captured buffer on, in
// one reusable memory stream (size = the bytes delivered, position 0).
//
// doStart runs on the window thread; the recording callback on the recording
// thread, which alone uses the capture stream. A buffer is handed on only after
// onStart (the processor's reset) has returned, so the reset and the first buffer
// never overlap; buffers that arrive earlier are dropped.

#include <atomic>
#include <cstdint>
#include <string>

#include "core/memory_stream.h"
#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_RecordStart {
  public:
    struct Settings {
        std::int32_t Freq = 96000;
        std::int32_t Channels = 2;
        std::string FileName;          // not used: the destination is a memory stream
        std::string name = "MySound";  // identifies the recording; nothing reads it
    };

    explicit THIBASS_RecordStart(sound::SoundLibrary& sound)
        : THIBASS_RecordStart(sound, Settings{}) {}
    THIBASS_RecordStart(sound::SoundLibrary& sound, Settings settings)
        : sound_(sound), settings_(std::move(settings)) {}

    // Starts the recording (the handle is kept, not checked), then raises onStart
    // (empty).
    void doStart(TData& value);

    // The library's recording callback (`user` is the component): refills the
    // capture stream with the buffer and raises onCapture with it. Returns true.
    static bool record(sound::Handle recording, const void* buffer, std::uint32_t length,
                       void* user);

    sound::Handle handle() const noexcept { return handle_.load(std::memory_order_relaxed); }

    Event onStart;
    Event onCapture;  // TData of the stream kind: the capture stream
    DataInput Freq;
    DataInput Channels;
    DataInput FileName;

  private:
    sound::SoundLibrary& sound_;
    Settings settings_;
    std::atomic<sound::Handle> handle_{0};
    // Set (release) once onStart has returned; the recording callback hands
    // buffers on only after seeing it (acquire).
    std::atomic<bool> started_{false};
    MemoryStream capture_;  // recording thread only
};

}  // namespace kavo
