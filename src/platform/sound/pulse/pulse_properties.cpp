/*
 * Builds the property lists that label the program at the sound server, one for a whole connection
 * and one for a single stream, both with the same media role.
 */
#include "platform/sound/pulse/pulse_properties.h"

namespace kavo::sound {

namespace {

// "production": audio work that must neither duck nor be ducked, unlike "phone".
constexpr const char* kMediaRole = "production";

}  // namespace

pa_proplist* clientProperties() {
    pa_proplist* list = pa_proplist_new();
    pa_proplist_sets(list, PA_PROP_APPLICATION_NAME, "KAVO");
    pa_proplist_sets(list, PA_PROP_APPLICATION_ID, "kavo");
    pa_proplist_sets(list, PA_PROP_APPLICATION_ICON_NAME, "kavo");
    pa_proplist_sets(list, PA_PROP_MEDIA_ROLE, kMediaRole);
    return list;
}

pa_proplist* streamProperties(const char* name) {
    pa_proplist* list = pa_proplist_new();
    // The library copies the string, so `name` only has to last for this call.
    pa_proplist_sets(list, PA_PROP_MEDIA_NAME, name);
    pa_proplist_sets(list, PA_PROP_MEDIA_ROLE, kMediaRole);
    pa_proplist_sets(list, PA_PROP_APPLICATION_ICON_NAME, "kavo");
    return list;
}

}  // namespace kavo::sound
