// The PipeWire rates through libpipewire: a short-lived connection on a thread
// loop of its own reads the "settings" metadata and the daemon's properties, and
// may write one key. The loop's callbacks and the calling thread share the
// session's state under the loop's lock.

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>

#include "platform/sound/pipewire_rates.h"
#include "platform/sound/pipewire_settings.h"

// libpipewire's method and listener macros expand to statement expressions, an
// extension that GCC and Clang both accept and that -Wpedantic reports in Clang.
#pragma GCC diagnostic ignored "-Wpedantic"

namespace kavo::sound {
namespace {

using Clock = std::chrono::steady_clock;

// libpipewire sets up and tears down contexts and connections with calls that are
// not safe in two threads at once (it reads the user's name with getpwuid, for
// one): those steps take turns. None of them waits for the server.
std::mutex& setupMutex() {
    static std::mutex mutex;
    return mutex;
}

// One connection to the server, from connect to disconnect.
class Session {
  public:
    explicit Session(Clock::time_point deadline) {
        static std::once_flag initialised;
        std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
        std::lock_guard setup(setupMutex());
        loop_ = pw_thread_loop_new("kavo-pw-rates", nullptr);
        if (!loop_) return;
        context_ = pw_context_new(pw_thread_loop_get_loop(loop_),
                                  pw_properties_new(PW_KEY_APP_NAME, "KAVO", nullptr), 0);
        if (!context_ || pw_thread_loop_start(loop_) != 0) return;
        started_ = true;
        const auto left = std::max(Clock::duration::zero(), deadline - Clock::now());
        pw_thread_loop_get_time(loop_, &deadline_,
                                std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    }

    ~Session() {
        if (started_) pw_thread_loop_stop(loop_);
        // The loop's thread has ended: nothing else touches the objects now.
        std::lock_guard setup(setupMutex());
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
        if (context_) pw_context_destroy(context_);
        if (loop_) pw_thread_loop_destroy(loop_);
    }

    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Connects, lists the server's objects and reads the settings.
    PipeWireReach open() {
        if (!started_) return PipeWireReach::NotPipeWire;
        Lock lock(loop_);
        {
            std::lock_guard setup(setupMutex());
            core_ = pw_context_connect(context_, nullptr, 0);
        }
        if (!core_) return PipeWireReach::NotPipeWire;
        pw_core_add_listener(core_, &coreListener_, &kCoreEvents, this);
        registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
        if (!registry_) return PipeWireReach::NotPipeWire;
        pw_registry_add_listener(registry_, &registryListener_, &kRegistryEvents, this);
        if (!sync()) return lost_ ? PipeWireReach::NotPipeWire : PipeWireReach::NoAnswer;
        if (settingsId_ != SPA_ID_INVALID) {
            metadata_ = static_cast<pw_metadata*>(pw_registry_bind(
                registry_, settingsId_, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
            if (metadata_) {
                pw_metadata_add_listener(metadata_, &metadataListener_, &kMetadataEvents, this);
                if (!sync()) return lost_ ? PipeWireReach::NotPipeWire : PipeWireReach::NoAnswer;
            }
        }
        return PipeWireReach::PipeWire;
    }

    // The rates as PipeWire applies what was read.
    PipeWireRates rates() {
        Lock lock(loop_);
        PipeWireRates rates = applyPipeWireSettings(metadata_ ? &settings_ : nullptr, daemon_);
        rates.reach = PipeWireReach::PipeWire;
        rates.version = version_;
        return rates;
    }

    enum class Written { Taken, Refused, NoAnswer };

    // Writes one settings key and waits until the server has dealt with it.
    Written write(const char* key, const std::string& value) {
        Lock lock(loop_);
        if (!metadata_) return Written::Refused;
        writeFailed_ = false;
        pw_metadata_set_property(metadata_, PW_ID_CORE, key, nullptr, value.c_str());
        const bool answered = sync();
        if (writeFailed_ || lost_) return Written::Refused;
        return answered ? Written::Taken : Written::NoAnswer;
    }

  private:
    struct Lock {
        explicit Lock(pw_thread_loop* loop) : loop(loop) { pw_thread_loop_lock(loop); }
        ~Lock() { pw_thread_loop_unlock(loop); }
        pw_thread_loop* loop;
    };

    // A round trip: every event the server sent before its answer has arrived.
    // The loop's lock is held.
    bool sync() {
        const int seq = pw_core_sync(core_, PW_ID_CORE, 0);
        pendingSeq_ = seq;
        doneSeq_ = -1;
        while (doneSeq_ != seq && !lost_) {
            if (pw_thread_loop_timed_wait_full(loop_, &deadline_) == -ETIMEDOUT)
                return doneSeq_ == seq;
        }
        return doneSeq_ == seq;
    }

    static void onCoreInfo(void* data, const pw_core_info* info) {
        auto* self = static_cast<Session*>(data);
        if (info->version) self->version_ = info->version;
        if (!info->props) return;
        for (uint32_t k = 0; k < info->props->n_items; ++k) {
            const spa_dict_item& item = info->props->items[k];
            if (item.key) self->daemon_[item.key] = item.value ? item.value : "";
        }
    }

    static void onCoreDone(void* data, uint32_t id, int seq) {
        auto* self = static_cast<Session*>(data);
        if (id != PW_ID_CORE || seq != self->pendingSeq_) return;
        self->doneSeq_ = seq;
        pw_thread_loop_signal(self->loop_, false);
    }

    static void onCoreError(void* data, uint32_t id, int, int res, const char*) {
        auto* self = static_cast<Session*>(data);
        if (id == PW_ID_CORE) {
            // The connection is gone (-EPIPE) or the server turned us away.
            if (res == -EPIPE || res == -ECONNRESET || res == -EACCES) self->lost_ = true;
        } else if (self->metadata_ &&
                   id == pw_proxy_get_id(reinterpret_cast<pw_proxy*>(self->metadata_))) {
            self->writeFailed_ = true;
        }
        pw_thread_loop_signal(self->loop_, false);
    }

    static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                         const spa_dict* props) {
        auto* self = static_cast<Session*>(data);
        if (!type || std::string_view(type) != PW_TYPE_INTERFACE_Metadata || !props) return;
        const char* name = spa_dict_lookup(props, PW_KEY_METADATA_NAME);
        if (name && std::string_view(name) == "settings") self->settingsId_ = id;
    }

    static int onProperty(void* data, uint32_t subject, const char* key, const char*,
                          const char* value) {
        auto* self = static_cast<Session*>(data);
        if (subject != PW_ID_CORE) return 0;
        if (!key)
            self->settings_.clear();
        else if (!value)
            self->settings_.erase(key);
        else
            self->settings_[key] = value;
        return 0;
    }

    static constexpr pw_core_events makeCoreEvents() {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.info = onCoreInfo;
        events.done = onCoreDone;
        events.error = onCoreError;
        return events;
    }
    static constexpr pw_registry_events makeRegistryEvents() {
        pw_registry_events events{};
        events.version = PW_VERSION_REGISTRY_EVENTS;
        events.global = onGlobal;
        return events;
    }
    static constexpr pw_metadata_events makeMetadataEvents() {
        pw_metadata_events events{};
        events.version = PW_VERSION_METADATA_EVENTS;
        events.property = onProperty;
        return events;
    }
    static const pw_core_events kCoreEvents;
    static const pw_registry_events kRegistryEvents;
    static const pw_metadata_events kMetadataEvents;

    pw_thread_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    bool started_ = false;
    timespec deadline_{};
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_metadata* metadata_ = nullptr;
    spa_hook coreListener_{};
    spa_hook registryListener_{};
    spa_hook metadataListener_{};

    // Under the loop's lock.
    int pendingSeq_ = -1;
    int doneSeq_ = -1;
    bool lost_ = false;
    bool writeFailed_ = false;
    uint32_t settingsId_ = SPA_ID_INVALID;
    std::string version_;
    PipeWireProperties daemon_;    // the daemon's context properties
    PipeWireProperties settings_;  // the settings metadata, subject 0
};

const pw_core_events Session::kCoreEvents = Session::makeCoreEvents();
const pw_registry_events Session::kRegistryEvents = Session::makeRegistryEvents();
const pw_metadata_events Session::kMetadataEvents = Session::makeMetadataEvents();

}  // namespace

PipeWireRates queryPipeWireRates(std::chrono::milliseconds deadline) {
    Session session(Clock::now() + deadline);
    PipeWireRates rates;
    rates.reach = session.open();
    if (rates.reach == PipeWireReach::PipeWire) rates = session.rates();
    return rates;
}

AllowRateResult allowPipeWireRate(int rate, std::chrono::milliseconds deadline) {
    Session session(Clock::now() + deadline);
    AllowRateResult result;
    result.rates.reach = session.open();
    switch (result.rates.reach) {
        case PipeWireReach::NotPipeWire:
            result.outcome = AllowOutcome::NotPipeWire;
            return result;
        case PipeWireReach::NoAnswer:
            result.outcome = AllowOutcome::NoAnswer;
            return result;
        case PipeWireReach::PipeWire:
            break;
    }
    result.rates = session.rates();
    if (result.rates.allows(rate)) {
        result.outcome = AllowOutcome::AlreadyAllowed;
        return result;
    }
    if (!result.rates.fromSettings) {
        result.outcome = AllowOutcome::Refused;
        return result;
    }
    // The server takes a list only when it holds the graph's default rate.
    std::vector<int> wanted = result.rates.allowedRates;
    wanted.push_back(result.rates.clockRate);
    wanted.push_back(rate);
    const auto written = session.write("clock.allowed-rates", pipeWireRateListValue(wanted));
    result.rates = session.rates();
    if (result.rates.allows(rate))
        result.outcome = AllowOutcome::Added;
    else if (written == Session::Written::NoAnswer)
        result.outcome = AllowOutcome::NoAnswer;
    else
        result.outcome = AllowOutcome::Refused;
    return result;
}

}  // namespace kavo::sound
