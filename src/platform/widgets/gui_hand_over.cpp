#include "platform/widgets/gui_hand_over.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <chrono>

namespace kavo::widgets {

namespace {

// How often a waiting thread asks its abandon test.
constexpr auto kAbandonPoll = std::chrono::milliseconds(2);

bool onWindowThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

GuiHandOver::GuiHandOver() : wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    watch();
}

GuiHandOver::~GuiHandOver() {
    releaseAll();
    delete notifier_;
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void GuiHandOver::watch() {
    if (wakeFd_ < 0 || watching_.load(std::memory_order_acquire) || !onWindowThread()) return;
    std::unique_lock lock(mutex_);
    if (notifier_) return;
    auto* notifier = new QSocketNotifier(wakeFd_, QSocketNotifier::Read);
    QObject::connect(notifier, &QSocketNotifier::activated, [this] {
        eventfd_t count = 0;
        ::eventfd_read(wakeFd_, &count);
        serveQueued();
    });
    notifier_ = notifier;  // under the mutex: waiting threads look at it
    watching_.store(true, std::memory_order_release);
}

GuiHandOver& GuiHandOver::global() {
    // Never destroyed: threads that still run at exit may refer to it.
    static GuiHandOver* instance = new GuiHandOver;
    // Whichever thread made it, the window thread starts watching on its first call.
    instance->watch();
    return *instance;
}

bool GuiHandOver::runAndWait(std::function<void()> task) {
    return runAndWait(std::move(task), {});
}

bool GuiHandOver::runAndWait(std::function<void()> task, const std::function<bool()>& abandon) {
    if (onWindowThread()) {
        watch();
        task();
        return true;
    }

    auto ticket = std::make_shared<Ticket>();
    ticket->task = std::move(task);

    std::unique_lock lock(mutex_);
    // Without a watching window thread nobody would serve the task.
    if (!open_ || !notifier_) return false;
    const std::uint64_t releases = releases_;
    queue_.push_back(ticket);
    ::eventfd_write(wakeFd_, 1);

    ++waiting_;
    struct Leave {
        int& count;
        ~Leave() { --count; }
    } leave{waiting_};  // destroyed while the lock is still held
    while (!ticket->done) {
        if (releases_ != releases || (abandon && abandon())) {
            // A task that has not started yet stays unrun; one that runs already
            // ends soon and needs nothing from this thread.
            ticket->dropped = true;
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
    while (!queue_.empty()) {
        std::shared_ptr<Ticket> ticket = std::move(queue_.front());
        queue_.pop_front();
        if (ticket->dropped) continue;
        std::function<void()> task = std::move(ticket->task);
        lock.unlock();
        task();
        task = nullptr;  // its captures go away on this thread
        lock.lock();
        ticket->done = true;
        changed_.notify_all();
    }
}

void GuiHandOver::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        open_ = false;
        ++releases_;
        for (auto& ticket : queue_) ticket->dropped = true;
        queue_.clear();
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
