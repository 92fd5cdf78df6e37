/*
 * Resolves the three inputs against the same incoming value, makes one library call with them and
 * raises onSetInput even if that call failed.
 */
#include "elements/bass_input_control.h"

namespace kavo {

void THIBASS_InputControl::doSetInput(TData& value) {
    const std::int32_t input = Input.readInt(value, settings_.Input);
    const double volume = Volume.readReal(value, settings_.Volume);
    const std::int32_t on = On.readInt(value, settings_.On);
    sound_.recordSetInput(input, on != 0 ? sound::kInputOn : sound::kInputOff,
                          static_cast<float>(volume));
    onSetInput.raise();
}

}  // namespace kavo
