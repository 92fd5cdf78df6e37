#pragma once
// What the server answered to a request that only succeeds or fails (set a port,
// cork a stream, ...). The reply callback runs on the connection's loop thread
// while the owner waits for the request under the loop's lock, and the owner
// reads the answer after the wait: the lock orders the two.

#include <pulse/context.h>
#include <pulse/stream.h>

namespace kavo::sound {

struct PulseOutcome {
    int success = 0;

    // The reply callback for a context's or a stream's request; `outcome` is the
    // PulseOutcome the request was given.
    template <class Source>
    static void onReply(Source*, int success, void* outcome) {
        static_cast<PulseOutcome*>(outcome)->success = success;
    }
};

}  // namespace kavo::sound
