/*
 * Compares the upper half only: 0x02041100 >> 16 gives 0x0204 and passes.
 */
#include "elements/bass_version.h"

namespace kavo {

void THIBASS_Version::doVersion(TData&) {
    if ((sound_.getVersion() >> 16) == kRequired) {
        onOK.raise();
    } else {
        onError.raise();
    }
}

}  // namespace kavo
