/*
 * Asks a PipeWire server for its settings over a connection of its own and can write one key back.
 * The owner's thread sends a request and then blocks in sync(), while callbacks on the loop's
 * thread fill the shared fields and wake it. open() has to return PipeWire before rates() or
 * write() is of use. An error that ends the connection sets lost_, which nothing here resets, so
 * later waits end at once.
 */
#include "platform/sound/pipewire/pipewire_session.h"

#include <cerrno>
#include <mutex>
#include <string_view>

// libpipewire's method and listener macros expand to statement expressions, an
// extension that GCC and Clang both accept and that -Wpedantic reports in Clang.
#pragma GCC diagnostic ignored "-Wpedantic"

namespace kavo::sound {

namespace {

// Members not named here stay null from the `{}`, and libpipewire skips null callbacks. The `auto`
// parameters let the private static callbacks be passed in from the member definitions below,
// where they are accessible.
constexpr pw_core_events makeCoreEvents(auto info, auto done, auto error) {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.info = info;
    events.done = done;
    events.error = error;
    return events;
}
constexpr pw_registry_events makeRegistryEvents(auto global) {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = global;
    return events;
}
constexpr pw_metadata_events makeMetadataEvents(auto property) {
    pw_metadata_events events{};
    events.version = PW_VERSION_METADATA_EVENTS;
    events.property = property;
    return events;
}

}  // namespace

const pw_core_events PipeWireSession::kCoreEvents = makeCoreEvents(
    &PipeWireSession::onCoreInfo, &PipeWireSession::onCoreDone, &PipeWireSession::onCoreError);
const pw_registry_events PipeWireSession::kRegistryEvents =
    makeRegistryEvents(&PipeWireSession::onGlobal);
const pw_metadata_events PipeWireSession::kMetadataEvents =
    makeMetadataEvents(&PipeWireSession::onProperty);

// The loop stops before the setup mutex is taken, so no callback can run while hooks and proxies
// go away. The loop goes last because the connection lives on its context.
PipeWireSession::~PipeWireSession() {
    loop_.stop();
    // The loop's thread has ended: nothing else touches the objects now.
    std::lock_guard setup(pipeWireSetupMutex());
    disconnect();
    loop_.destroy();
}

// Each part is tested on its own because open() may have given up after any step. The proxies
// belong to the core's connection, so they go before it. The pointers are not reset, so this may
// run only once.
void PipeWireSession::disconnect() {
    if (metadata_) {
        spa_hook_remove(&metadataListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
    }
    if (registry_) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
    }
    if (core_) {
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
    }
}

// The lock is held across all steps and let go only while sync() waits, so no event can be
// dispatched before its listener is in place.
PipeWireReach PipeWireSession::open() {
    if (!loop_.started()) return PipeWireReach::NotPipeWire;
    PipeWireLoop::Lock lock(loop_);
    if (!connect()) return PipeWireReach::NotPipeWire;
    const PipeWireReach listed = listObjects();
    if (listed != PipeWireReach::PipeWire) return listed;
    return readSettings();
}

bool PipeWireSession::connect() {
    {
        // Only the connect call needs the setup mutex; it is released before any wait, so other
        // sessions are not held up by a slow server.
        std::lock_guard setup(pipeWireSetupMutex());
        core_ = pw_context_connect(loop_.context(), nullptr, 0);
    }
    if (!core_) return false;
    pw_core_add_listener(core_, &coreListener_, &kCoreEvents, this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    if (!registry_) return false;
    pw_registry_add_listener(registry_, &registryListener_, &kRegistryEvents, this);
    return true;
}

PipeWireReach PipeWireSession::listObjects() {
    // The registry's objects are announced before the answer to this sync, so afterwards
    // settingsId_ is either set or the server has no such metadata.
    if (!sync()) return lost_ ? PipeWireReach::NotPipeWire : PipeWireReach::NoAnswer;
    return PipeWireReach::PipeWire;
}

PipeWireReach PipeWireSession::readSettings() {
    // Missing metadata is no failure: rates() then passes null and the daemon's properties decide.
    if (settingsId_ == SPA_ID_INVALID) return PipeWireReach::PipeWire;
    metadata_ = static_cast<pw_metadata*>(pw_registry_bind(
        registry_, settingsId_, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
    if (!metadata_) return PipeWireReach::PipeWire;
    pw_metadata_add_listener(metadata_, &metadataListener_, &kMetadataEvents, this);
    if (!sync()) return lost_ ? PipeWireReach::NotPipeWire : PipeWireReach::NoAnswer;
    return PipeWireReach::PipeWire;
}

PipeWireRates PipeWireSession::rates() {
    PipeWireLoop::Lock lock(loop_);
    PipeWireRates rates = applyPipeWireSettings(metadata_ ? &settings_ : nullptr, daemon_);
    rates.reach = PipeWireReach::PipeWire;
    rates.version = version_;
    return rates;
}

PipeWireSession::Written PipeWireSession::write(const char* key, const std::string& value) {
    PipeWireLoop::Lock lock(loop_);
    if (!metadata_) return Written::Refused;
    // Cleared first so that an earlier error on the metadata does not count against this write.
    writeFailed_ = false;
    pw_metadata_set_property(metadata_, PW_ID_CORE, key, nullptr, value.c_str());
    const bool answered = sync();
    // Taken means only that the answer came without an error; the value is not compared. What the
    // server made of it shows in settings_, through onProperty().
    if (writeFailed_ || lost_) return Written::Refused;
    return answered ? Written::Taken : Written::NoAnswer;
}

bool PipeWireSession::sync() {
    const int seq = pw_core_sync(core_, PW_ID_CORE, 0);
    // Stored under the lock, so onCoreDone() cannot run before it knows which number to accept.
    pendingSeq_ = seq;
    doneSeq_ = -1;
    // Errors signal too, so a wake-up alone proves nothing and the number is checked again. With
    // seq 7 pending, a late answer to 6 is ignored and the wait goes on.
    while (doneSeq_ != seq && !lost_) {
        // An answer that came in just as the deadline passed still counts.
        if (!loop_.waitForSignal()) return doneSeq_ == seq;
    }
    return doneSeq_ == seq;
}

void PipeWireSession::onCoreInfo(void* data, const pw_core_info* info) {
    auto* self = static_cast<PipeWireSession*>(data);
    if (info->version) self->version_ = info->version;
    if (!info->props) return;
    for (uint32_t k = 0; k < info->props->n_items; ++k) {
        const spa_dict_item& item = info->props->items[k];
        // Keys are merged into what is already there, so a later info event replaces only the keys
        // it carries.
        if (item.key) self->daemon_[item.key] = item.value ? item.value : "";
    }
}

void PipeWireSession::onCoreDone(void* data, uint32_t id, int seq) {
    auto* self = static_cast<PipeWireSession*>(data);
    if (id != PW_ID_CORE || seq != self->pendingSeq_) return;
    self->doneSeq_ = seq;
    self->loop_.signal();
}

void PipeWireSession::onCoreError(void* data, uint32_t id, int, int res, const char*) {
    auto* self = static_cast<PipeWireSession*>(data);
    if (id == PW_ID_CORE) {
        // The connection is gone (-EPIPE) or the server turned us away.
        if (res == -EPIPE || res == -ECONNRESET || res == -EACCES) self->lost_ = true;
    } else if (self->metadata_ &&
               id == pw_proxy_get_id(reinterpret_cast<pw_proxy*>(self->metadata_))) {
        // Refused writes are reported against the metadata proxy's id, not the core's.
        self->writeFailed_ = true;
    }
    // Signalled for every error, since lost_ must end the wait in sync(); other errors just make
    // it check and wait again.
    self->loop_.signal();
}

void PipeWireSession::onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                               const spa_dict* props) {
    auto* self = static_cast<PipeWireSession*>(data);
    if (!type || std::string_view(type) != PW_TYPE_INTERFACE_Metadata || !props) return;
    const char* name = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
    if (name && std::string_view(name) == "settings") self->settingsId_ = id;
}

int PipeWireSession::onProperty(void* data, uint32_t subject, const char* key, const char*,
                                const char* value) {
    auto* self = static_cast<PipeWireSession*>(data);
    if (subject != PW_ID_CORE) return 0;
    // A null key drops every property of the subject, a null value only that key.
    if (!key)
        self->settings_.clear();
    else if (!value)
        self->settings_.erase(key);
    else
        self->settings_[key] = value;
    return 0;
}

}  // namespace kavo::sound
