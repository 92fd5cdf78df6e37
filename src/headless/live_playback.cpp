/*
 * Decides which output the stream belongs on and makes the stream anew when that changes.
 * findTarget() turns the present listing and the wanted name into a Target, the slots tell what
 * happened, and playOn() frees the old stream and raises onCreate. current_ remembers the last
 * choice, and later events are judged against it; an empty driver in it stands for the default
 * output.
 */
#include "headless/live_playback.h"

namespace kavo::headless {

LivePlayback::LivePlayback(sound::SoundLibrary& sound, std::string wanted)
    : sound_(sound), wanted_(std::move(wanted)) {}

std::vector<ListedDevice> LivePlayback::listOutputs(Target& fallback) {
    std::vector<ListedDevice> listing;
    sound::DeviceInfo info;
    // The listing ends at the first index the library refuses. The default's driver is left empty
    // on purpose, so that it is treated as "the default" and not as a named output.
    for (std::uint32_t i = 0; sound_.getDeviceInfo(i, info); ++i) {
        listing.push_back({info.name, info.driver});
        if (info.flags & sound::kDeviceDefault) fallback = {std::string(), info.name};
    }
    return listing;
}

// A name that matches nothing is no error: the target stays the default and the result is true.
// Only a description shared by several outputs gives false, and callers then leave the stream
// alone.
bool LivePlayback::findTarget(Target& target) {
    Target fallback;
    const std::vector<ListedDevice> listing = listOutputs(fallback);
    target = fallback;
    if (wanted_.empty()) return true;
    const NameMatch match = matchName(listing, wanted_);
    if (!match.sharing.empty()) {
        std::string names;
        for (const int i : match.sharing)
            names += (names.empty() ? "" : ", ") + listing[static_cast<std::size_t>(i)].driver;
        onUsageError.raise(TData("\"" + wanted_ +
                                 "\" is the description of several outputs; name one by its "
                                 "server name: " +
                                 names));
        return false;
    }
    if (match.position >= 0) {
        const ListedDevice& found = listing[static_cast<std::size_t>(match.position)];
        target = {found.driver, found.name};
    }
    return true;
}

void LivePlayback::playOn(const Target& target) {
    const sound::Handle old = stream_ ? stream_->load(std::memory_order_relaxed) : 0;
    if (old != 0) sound_.streamFree(old);
    // Noted before onCreate is raised, because a failure may come back into doCreateFailed, which
    // reads current_.
    current_ = target;
    placed_ = true;
    sound_.setOutput(target.driver);
    onCreate.raise();
}

void LivePlayback::doPlace(TData&) {
    Target target;
    if (!findTarget(target)) return;
    if (!target.driver.empty())
        tell("playing on the output \"" + target.name + "\" (" + target.driver + ")");
    else if (!wanted_.empty())
        tell("the output \"" + wanted_ + "\" is not listed: playing on the default output \"" +
             target.name + "\" until it is");
    else
        tell("playing on the default output \"" + target.name + "\"");
    playOn(target);
}

void LivePlayback::doOutputsChanged(TData&) {
    // With no name given there is nothing to move back to. Otherwise a changed driver decides:
    // after a fallback current_.driver is empty, so the named output's return differs and moves
    // the stream.
    if (!placed_ || wanted_.empty()) return;
    Target target;
    if (!findTarget(target) || target.driver == current_.driver) return;
    if (target.driver.empty())
        tell("the output \"" + current_.name + "\" is gone: playing on the default output \"" +
             target.name + "\" until it is back");
    else
        tell("the output \"" + target.name + "\" is back: playing on it again");
    playOn(target);
}

void LivePlayback::doLost(TData& value) {
    // The notice carries the description, so the name is compared, not the driver. Unlike
    // doOutputsChanged, this plays anew even when the target is the same output.
    if (!placed_ || value.toStr() != current_.name) return;
    Target target;
    if (!findTarget(target)) return;
    tell("the output \"" + current_.name + "\" was lost: playing on " +
         (target.driver.empty() ? "the default output \"" + target.name + "\""
                                : "\"" + target.name + "\"") +
         " again");
    playOn(target);
}

void LivePlayback::doCreateFailed(TData&) {
    // An empty driver means that the default itself failed; going on would try it without end.
    if (current_.driver.empty()) return;
    Target fallback;
    listOutputs(fallback);
    tell("the output \"" + current_.name +
         "\" cannot be played on: playing on the default "
         "output \"" +
         fallback.name + "\" until it is listed again");
    playOn(fallback);
}

}  // namespace kavo::headless
