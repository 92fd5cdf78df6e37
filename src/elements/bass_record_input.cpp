#include "elements/bass_record_input.h"

namespace kavo {

void THIBASS_RecordInput::doEnum(TData&) {
    for (int input = 0; sound_.recordGetInputName(input); ++input) {
        float volume = 0.0f;
        const std::uint32_t flags = sound_.recordGetInput(input, &volume);
        const bool on = (flags & sound::kInputOff) == 0;
        // The name is asked for again, as the listing has always done.
        TData listed(sound_.recordGetInputName(input).value_or(std::string()));
        listed.addItem(TData(static_cast<double>(volume)));
        listed.addItem(TData(static_cast<std::int32_t>(on ? 1 : 0)));
        onEnum.raise(std::move(listed));
    }
}

}  // namespace kavo
