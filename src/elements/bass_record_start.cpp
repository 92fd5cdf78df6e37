#include "elements/bass_record_start.h"

namespace kavo {

void THIBASS_RecordStart::doStart(TData& value) {
    const std::string fileName = FileName.readStr(value, settings_.FileName);
    const std::int32_t channels = Channels.readInt(value, settings_.Channels);
    const std::int32_t frequency = Freq.readInt(value, settings_.Freq);
    (void)fileName;  // recording goes to the memory stream, never to a file
    // A start after a lost recording: the new recording's buffers wait for the
    // reset just as the first recording's did.
    started_.store(false, std::memory_order_release);
    const sound::Handle started = sound_.recordStart(static_cast<std::uint32_t>(frequency),
                                                     static_cast<std::uint32_t>(channels), 0,
                                                     &THIBASS_RecordStart::record, this);
    handle_.store(started, std::memory_order_relaxed);
    onStart.raise();
    started_.store(true, std::memory_order_release);
}

bool THIBASS_RecordStart::record(sound::Handle, const void* buffer, std::uint32_t length,
                                 void* user) {
    auto& self = *static_cast<THIBASS_RecordStart*>(user);
    self.capture_.setSize(0);
    self.capture_.write(buffer, length);
    self.capture_.seek(0);
    if (self.started_.load(std::memory_order_acquire)) self.onCapture.raise(TData(&self.capture_));
    return true;
}

}  // namespace kavo
