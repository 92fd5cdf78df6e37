/*
 * A Device setting other than -1 wins over the input; a failed open raises onError, then onInit.
 */
#include "elements/bass_record_center.h"

namespace kavo {

void THIBASS_RecordCenter::doInit(TData& value) {
    const std::int32_t device = settings_.Device == -1 ? Device.readInt(value) : settings_.Device;
    if (!sound_.recordInit(device)) onError.raise(static_cast<std::int32_t>(sound_.errorGetCode()));
    onInit.raise();
}

}  // namespace kavo
