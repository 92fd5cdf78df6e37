#include "elements/bass_init.h"

namespace kavo {

void THIBASS_Init::doInit(TData& value) {
    const std::int32_t frequency = Freq.readInt(value, settings_.Freq);
    const std::int32_t window = Handle.readInt(value, 0);
    const bool started =
        sound_.init(settings_.Device, static_cast<std::uint32_t>(frequency), settings_.Flags,
                    static_cast<std::uintptr_t>(static_cast<std::uint32_t>(window)));
    if (started) {
        onInit.raise();
    } else {
        onError.raise(static_cast<std::int32_t>(sound_.errorGetCode()));
    }
    // The start call is made in every case; its result is not looked at.
    sound_.start();
}

}  // namespace kavo
