/*
 * Keeps the two callbacks handed over by streamCreate() and recordStart() and calls them directly
 * from play() and capture(), so the callback has finished when either returns. There is one slot
 * for each direction: a second registration replaces the first.
 */
#include "translate/offline_sound_library.h"

namespace kavo::translate {

sound::Handle OfflineSoundLibrary::streamCreate(std::uint32_t, std::uint32_t, std::uint32_t,
                                                sound::FillCallback fill, void* user) {
    fill_ = fill;
    fillUser_ = user;
    return kStream;
}

sound::Handle OfflineSoundLibrary::recordStart(std::uint32_t, std::uint32_t, std::uint32_t,
                                               sound::RecordCallback record, void* user) {
    record_ = record;
    recordUser_ = user;
    return kRecording;
}

// The user pointers may stay, as they are read only together with a callback.
void OfflineSoundLibrary::free() {
    fill_ = nullptr;
    record_ = nullptr;
}

void OfflineSoundLibrary::capture(const void* bytes, std::uint32_t length) {
    if (record_) record_(kRecording, bytes, length, recordUser_);
}

void OfflineSoundLibrary::play(void* bytes, std::uint32_t length) {
    if (fill_) fill_(kStream, bytes, length, fillUser_);
}

}  // namespace kavo::translate
