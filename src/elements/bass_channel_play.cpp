/*
 * Passes a play request to the sound library, with handle 0 while no channel is set.
 */
#include "elements/bass_channel_play.h"

namespace kavo {

void THIBASS_ChannelPlay::doPlay(TData&) {
    const sound::Handle handle = channel_ ? channel_->load(std::memory_order_relaxed) : 0;
    sound_.channelPlay(handle, settings_.restart);
    onPlay.raise();
}

}  // namespace kavo
