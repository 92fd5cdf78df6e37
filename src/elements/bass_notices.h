#pragma once
// THIBASS_Notices: what the sound server did on its own while the program runs,
// as events on the window thread.
//
// The sound library tells its notices on its own threads; this component hands
// each one to the window thread through `post` and raises the matching event
// there, in the order they came. Warnings are held back until doReady (the main
// window has been shown), so that no box comes up during start-up.
//
// Events: onCaptureLost (text: the recording device), onPlaybackLost (text: the
// output), onServerLost, onServerBack, onDevicesChanged (recording devices),
// onOutputsChanged, onWarning (text: what to tell the user), onGraphRate (text: why
// the sound graph loses the carriers).
// Built and destroyed on the window thread; no notice arrives after destruction.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/points.h"
#include "platform/sound/sound_library.h"

namespace kavo {

class THIBASS_Notices {
  public:
    // Runs a task on the window thread later; callable from any thread.
    using Post = std::function<void(std::function<void()>)>;

    THIBASS_Notices(sound::SoundLibrary& sound, Post post);
    ~THIBASS_Notices();
    THIBASS_Notices(const THIBASS_Notices&) = delete;
    THIBASS_Notices& operator=(const THIBASS_Notices&) = delete;

    // The window shows: warnings held back so far are raised now, later ones at once.
    void doReady(TData& value);

    Event onCaptureLost;
    Event onPlaybackLost;
    Event onServerLost;
    Event onServerBack;
    Event onDevicesChanged;
    Event onOutputsChanged;
    Event onWarning;
    Event onGraphRate;

  private:
    static void receive(sound::Notice notice, const std::string& text, void* user);
    void deliver(sound::Notice notice, const std::string& text);  // window thread

    sound::SoundLibrary& sound_;
    Post post_;
    // Posted tasks hold a weak reference: one that runs after destruction does nothing.
    std::shared_ptr<THIBASS_Notices*> self_;
    bool ready_ = false;
    std::vector<std::pair<sound::Notice, std::string>> held_;
};

}  // namespace kavo
