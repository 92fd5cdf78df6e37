#pragma once
// One short-lived connection to a PipeWire server, from connect to disconnect, in
// its steps: connect, list the server's objects to find the "settings" metadata,
// read the settings; then the rates as the server applies them, and the writing
// of one settings key. Every wait ends by the deadline.
//
// The owner's thread calls the public functions; the event callbacks run on the
// loop's thread. Both share the state below under the loop's lock.

#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>

#include <cstdint>
#include <string>

#include "platform/sound/pipewire/pipewire_loop.h"
#include "platform/sound/pipewire/pipewire_settings.h"
#include "platform/sound/pipewire_rates.h"

namespace kavo::sound {

class PipeWireSession {
  public:
    explicit PipeWireSession(PipeWireLoop::Clock::time_point deadline) : loop_(deadline) {}
    ~PipeWireSession();
    PipeWireSession(const PipeWireSession&) = delete;
    PipeWireSession& operator=(const PipeWireSession&) = delete;

    // Connects, lists the server's objects and reads the settings.
    PipeWireReach open();

    // The rates as PipeWire applies what was read.
    PipeWireRates rates();

    enum class Written { Taken, Refused, NoAnswer };

    // Writes one settings key and waits until the server has dealt with it.
    Written write(const char* key, const std::string& value);

  private:
    // The steps of open(), lock held.
    bool connect();
    PipeWireReach listObjects();
    PipeWireReach readSettings();
    // Lock held: a round trip: every event the server sent before its answer has
    // arrived.
    bool sync();
    // Setup mutex held, loop stopped.
    void disconnect();

    static void onCoreInfo(void* data, const pw_core_info* info);
    static void onCoreDone(void* data, uint32_t id, int seq);
    static void onCoreError(void* data, uint32_t id, int, int res, const char*);
    static void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                         const spa_dict* props);
    static int onProperty(void* data, uint32_t subject, const char* key, const char*,
                          const char* value);
    static const pw_core_events kCoreEvents;
    static const pw_registry_events kRegistryEvents;
    static const pw_metadata_events kMetadataEvents;

    PipeWireLoop loop_;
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

}  // namespace kavo::sound
