#include "platform/widgets/gui_hand_over.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <span>
#include <utility>

#include "core/never_destroyed.h"

namespace kavo::widgets {

// One target's values on their way to the window thread. Every field is guarded by the
// owner's mutex; the memory lives as long as the owner, so a thread that still waits
// on a slot whose target has gone finds it intact.
class GuiHandOver::Slot {
  public:
    Apply apply = nullptr;  // null while the slot is free
    void* target = nullptr;
    SlotValues values{};
    unsigned changed = 0;       // bit i: values[i] waits to be applied
    std::uint64_t posted = 0;   // counts the values put into the slot
    std::uint64_t settled = 0;  // `posted` as it was when the slot was last applied or dropped
};

namespace {

// How often a waiting thread asks its abandon test.
constexpr auto kAbandonPoll = std::chrono::milliseconds(10);

// A value posted and the count that settles it.
struct Posted {
    GuiHandOver::Slot* slot;
    std::uint64_t ticket;
};

// What the calling thread has posted in its open batch and not sent yet.
struct BatchPosts {
    static constexpr std::size_t kCapacity = 8;
    std::array<Posted, kCapacity> items{};
    std::size_t count = 0;
    std::uint64_t releases = 0;  // the owner's release count at the first post
    GuiHandOver::Abandon abandon = nullptr;
};
thread_local BatchPosts tBatch;

}  // namespace

GuiHandOver::GuiHandOver()
    : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), windowThread_(std::this_thread::get_id()) {
    watch();
}

GuiHandOver::~GuiHandOver() {
    releaseAll();
    notifier_.reset();  // before the descriptor it watches closes
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool GuiHandOver::onWindowThread() const noexcept {
    return std::this_thread::get_id() == windowThread_.load(std::memory_order_relaxed);
}

void GuiHandOver::watch() {
    if (wakeFd_ < 0 || watching_.load(std::memory_order_acquire) || !onWindowThread() ||
        !QCoreApplication::instance())
        return;
    std::unique_lock lock(mutex_);
    if (notifier_) return;
    auto notifier = std::make_unique<QSocketNotifier>(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] {
        eventfd_t count = 0;
        ::eventfd_read(wakeFd_, &count);
        serveQueued();
    });
    notifier_ = std::move(notifier);  // under the mutex: waiting threads look at it
    watching_.store(true, std::memory_order_release);
}

GuiHandOver& GuiHandOver::global() {
    // Never destroyed: threads that still run at exit may refer to it. Made on the
    // window thread, which it then knows by its id.
    static NeverDestroyed<GuiHandOver> instance;
    return *instance;
}

GuiHandOver::Slot& GuiHandOver::claim(Apply apply, void* target) {
    watch();
    std::lock_guard lock(mutex_);
    auto free = std::find_if(slots_.begin(), slots_.end(), [](const auto& s) { return !s->apply; });
    if (free == slots_.end()) free = slots_.insert(slots_.end(), std::make_unique<Slot>());
    Slot& slot = **free;
    slot.apply = apply;
    slot.target = target;
    slot.changed = 0;
    return slot;
}

void GuiHandOver::retire(Slot& slot) {
    {
        std::lock_guard lock(mutex_);
        slot.apply = nullptr;
        slot.target = nullptr;
        slot.changed = 0;
        slot.settled = slot.posted;
    }
    changed_.notify_all();
}

bool GuiHandOver::put(Slot& slot, int index, std::int32_t value, Abandon abandon) {
    if (onWindowThread()) {
        if (!slot.apply) return false;  // written on this thread only
        SlotValues values{};
        values[static_cast<std::size_t>(index)] = value;
        slot.apply(slot.target, values, 1u << index);
        return true;
    }

    HandOverBatch* batch = HandOverBatch::open();
    if (batch) {
        // Whatever another hand-over holds of this batch goes first.
        batch->posted(*this);
        if (tBatch.count == BatchPosts::kCapacity) sendPosted();
    }
    std::unique_lock lock(mutex_);
    // Without a watching window thread nobody would apply the value.
    if (!open_ || !notifier_ || !slot.apply || (abandon && abandon())) return false;
    slot.values[static_cast<std::size_t>(index)] = value;
    slot.changed |= 1u << index;
    const Posted posted{&slot, ++slot.posted};

    if (batch) {
        if (tBatch.count == 0) tBatch.releases = releases_;
        auto end = tBatch.items.begin() + static_cast<std::ptrdiff_t>(tBatch.count);
        auto same = std::find_if(tBatch.items.begin(), end,
                                 [&](const Posted& p) { return p.slot == &slot; });
        if (same != end)
            same->ticket = posted.ticket;
        else
            tBatch.items[tBatch.count++] = posted;
        tBatch.abandon = abandon;
        return true;
    }
    ::eventfd_write(wakeFd_, 1);
    return waitApplied(lock, std::array<Posted, 1>{posted}, releases_, abandon);
}

void GuiHandOver::sendPosted() noexcept {
    if (tBatch.count == 0) return;
    const BatchPosts batch = tBatch;
    tBatch.count = 0;
    std::unique_lock lock(mutex_);
    ::eventfd_write(wakeFd_, 1);
    waitApplied(lock, std::span<const Posted>(batch.items.data(), batch.count), batch.releases,
                batch.abandon);
}

template <class Tickets>
bool GuiHandOver::waitApplied(std::unique_lock<std::mutex>& lock, const Tickets& tickets,
                              std::uint64_t releases, Abandon abandon) {
    ++waiting_;
    struct Leave {
        int& count;
        ~Leave() { --count; }
    } leave{waiting_};  // destroyed while the lock is still held
    const auto settled = [&] {
        return std::all_of(tickets.begin(), tickets.end(),
                           [](const Posted& p) { return p.slot->settled >= p.ticket; });
    };
    while (!settled()) {
        if (releases_ != releases || (abandon && abandon())) {
            // Values that nobody has posted over since stay unapplied.
            for (const Posted& p : tickets) {
                if (p.slot->posted != p.ticket) continue;
                p.slot->changed = 0;
                p.slot->settled = p.ticket;
            }
            return false;
        }
        if (abandon)
            changed_.wait_for(lock, kAbandonPoll);
        else
            changed_.wait(lock);
    }
    return true;
}

void GuiHandOver::serveQueued() {
    std::unique_lock lock(mutex_);
    bool served = false;
    // Slots are never freed while this object lives, so a reference stays good while
    // the lock is let go; claim may add slots meanwhile.
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = *slots_[i];
        if (!slot.changed || !slot.apply) continue;
        const SlotValues values = slot.values;
        const unsigned changed = slot.changed;
        const std::uint64_t posted = slot.posted;
        const Apply apply = slot.apply;
        void* const target = slot.target;
        slot.changed = 0;
        lock.unlock();
        apply(target, values, changed);
        lock.lock();
        slot.settled = std::max(slot.settled, posted);
        served = true;
    }
    if (served) changed_.notify_all();
}

void GuiHandOver::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        ++releases_;
        for (auto& slot : slots_) slot->changed = 0;
    }
    changed_.notify_all();
}

void GuiHandOver::reopen() {
    watch();
    std::lock_guard lock(mutex_);
    open_ = true;
}

bool GuiHandOver::isOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

int GuiHandOver::waiting() const {
    std::lock_guard lock(mutex_);
    return waiting_;
}

}  // namespace kavo::widgets
