#pragma once
// Hands work from any thread to the window thread and waits until it was done.
//
// A slot is claimed once per target on the window thread and carries up to kSlotValues
// integers; handing a value over through it allocates nothing, so it serves updates
// that come with every captured buffer (the meters).
//
// On the window thread a value is applied at once. From another thread it is
// posted and the window thread's event loop is woken to apply it; the caller waits until
// it was applied, unless the hand-over is released (releaseAll, when the main window
// closes) or the caller's abandon test says to stop: then the wait ends at once, what it
// posted is dropped unapplied, and after releaseAll no new wait starts until reopen. The
// window thread never waits here, so it can never deadlock against a thread that waits
// for it. Inside a HandOverBatch a slot value is only posted; the batch's end wakes the
// window thread once for all of them and waits until all were applied.
//
// Everything passes between the threads under this object's own mutex; the window
// thread is woken through an eventfd that it watches, so no Qt object is made or posted
// on the waiting thread, and the waiting thread tells itself from the window thread by
// its plain thread id.
//
// Any thread may call put; create (global() the first time), destroy,
// claim, retire, releaseAll and reopen on the window thread.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "core/hand_over_batch.h"

class QSocketNotifier;

namespace kavo::widgets {

class GuiHandOver : public HandOverBatch::Sender {
  public:
    static constexpr int kSlotValues = 2;
    using SlotValues = std::array<std::int32_t, kSlotValues>;
    // Applies to `target` the values whose bit (1 << index) is set in `changed`; runs on
    // the window thread.
    using Apply = void (*)(void* target, const SlotValues& values, unsigned changed);
    // Asked now and then while waiting, on the waiting thread: true ends the wait.
    using Abandon = bool (*)();
    class Slot;

    GuiHandOver();
    ~GuiHandOver();
    GuiHandOver(const GuiHandOver&) = delete;
    GuiHandOver& operator=(const GuiHandOver&) = delete;

    // The one instance the controls use; it lives until the process ends.
    static GuiHandOver& global();

    // A slot for `target`, kept until retire; its memory is reused afterwards.
    Slot& claim(Apply apply, void* target);
    // From now on nothing reaches the slot's target: values on their way are dropped and
    // their waiters return.
    void retire(Slot& slot);
    // Sets value `index` of the slot and has it applied; returns false when it was
    // dropped or refused. In a batch it returns true once posted.
    bool put(Slot& slot, int index, std::int32_t value, Abandon abandon = nullptr);

    // Ends every wait now and refuses new ones until reopen.
    void releaseAll();
    void reopen();
    bool isOpen() const;
    // How many threads wait right now (for tests and diagnostics).
    int waiting() const;

    // HandOverBatch::Sender: the end of a batch on the calling thread.
    void sendPosted() noexcept override;

  private:
    bool onWindowThread() const noexcept;
    // Window thread: applies every posted slot value.
    void serveQueued();
    // Window thread: starts watching the wake-up descriptor, once.
    void watch();
    // Waits (lock held) until every value in `tickets` was applied; false when the
    // hand-overs were released since the count `releases` or the wait was abandoned.
    template <class Tickets>
    bool waitApplied(std::unique_lock<std::mutex>& lock, const Tickets& tickets,
                     std::uint64_t releases, Abandon abandon);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Slot>> slots_;  // window thread changes it, under the mutex
    bool open_ = true;
    std::uint64_t releases_ = 0;  // counts releaseAll calls; a waiter compares it
    int waiting_ = 0;
    int wakeFd_ = -1;                            // an eventfd: written to wake the window thread
    std::unique_ptr<QSocketNotifier> notifier_;  // lives on the window thread
    std::atomic<bool> watching_{false};          // notifier_ is made: the cheap test for any thread
    std::atomic<std::thread::id> windowThread_{};  // set with notifier_
};

}  // namespace kavo::widgets
