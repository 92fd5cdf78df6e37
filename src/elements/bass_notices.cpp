/*
 * Carries each notice from the library's thread to the window thread: receive posts a task, and
 * the task calls deliver, which raises the matching event or parks the notice in held_ until
 * doReady.
 */
#include "elements/bass_notices.h"

namespace kavo {

THIBASS_Notices::THIBASS_Notices(sound::SoundLibrary& sound, Post post)
    : sound_(sound), post_(std::move(post)), self_(std::make_shared<THIBASS_Notices*>(this)) {
    // Registered last, with every member already built, because a notice may come from another
    // thread at once.
    sound_.setNotices(&THIBASS_Notices::receive, this);
}

THIBASS_Notices::~THIBASS_Notices() {
    sound_.setNotices(nullptr, nullptr);
}

void THIBASS_Notices::receive(sound::Notice notice, const std::string& text, void* user) {
    auto& self = *static_cast<THIBASS_Notices*>(user);
    std::weak_ptr<THIBASS_Notices*> target = self.self_;
    // The task keeps its own copy of text, since it runs after this callback has returned.
    self.post_([target, notice, text] {
        if (const auto alive = target.lock()) (*alive)->deliver(notice, text);
    });
}

void THIBASS_Notices::doReady(TData&) {
    // Set before the loop, or deliver would park the held notices again.
    ready_ = true;
    // Emptied before any event is raised, so a handler that calls doReady again does not repeat
    // them.
    auto held = std::move(held_);
    held_.clear();
    for (auto& [notice, text] : held) deliver(notice, text);
}

void THIBASS_Notices::deliver(sound::Notice notice, const std::string& text) {
    using sound::Notice;
    const bool waitsForWindow = notice == Notice::Warning || notice == Notice::GraphRate;
    if (waitsForWindow && !ready_) {
        held_.emplace_back(notice, text);
        return;
    }
    switch (notice) {
        case Notice::CaptureLost:
            onCaptureLost.raise(TData(text));
            break;
        case Notice::PlaybackLost:
            onPlaybackLost.raise(TData(text));
            break;
        case Notice::ServerLost:
            onServerLost.raise();
            break;
        case Notice::ServerBack:
            onServerBack.raise();
            break;
        case Notice::DevicesChanged:
            onDevicesChanged.raise();
            break;
        case Notice::OutputsChanged:
            onOutputsChanged.raise();
            break;
        case Notice::Warning:
            onWarning.raise(TData(text));
            break;
        case Notice::GraphRate:
            onGraphRate.raise(TData(text));
            break;
    }
}

}  // namespace kavo
