#pragma once
// How KAVO presents itself to the sound server: the client's name, identity and
// icon, and the streams' names and media role, so that mixers show it properly
// and a policy never ducks or corks other programs for it.

#include <pulse/proplist.h>

namespace kavo::sound {

// A new property list for the client (the caller frees it).
pa_proplist* clientProperties();
// A new property list for one stream named `name` (the caller frees it).
pa_proplist* streamProperties(const char* name);

}  // namespace kavo::sound
