#include "platform/widgets/gui_hand_over.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <chrono>

namespace kavo::widgets {

namespace {

// How often a waiting thread asks its abandon test.
constexpr auto kAbandonPoll = std::chrono::milliseconds(2);

QEvent::Type serveEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool onWindowThread(QCoreApplication& app) {
    return QThread::currentThread() == app.thread();
}

}  // namespace

class GuiHandOver::Receiver : public QObject {
  public:
    explicit Receiver(GuiHandOver& owner) : owner_(owner) {}
    bool event(QEvent* event) override {
        // The wake-up events are made under the mutex: taking it orders this
        // thread after their making, which Qt's own locks do not show to
        // ThreadSanitizer.
        { std::lock_guard lock(owner_.mutex_); }
        if (event->type() != serveEventType()) return QObject::event(event);
        owner_.serveQueued();
        return true;
    }

  private:
    GuiHandOver& owner_;
};

GuiHandOver::GuiHandOver() = default;

GuiHandOver::~GuiHandOver() {
    releaseAll();
    delete receiver_;  // drops its wake-up events still queued
}

GuiHandOver& GuiHandOver::global() {
    // Never destroyed: threads that still run at exit may refer to it.
    static GuiHandOver* instance = new GuiHandOver;
    return *instance;
}

bool GuiHandOver::runAndWait(std::function<void()> task) {
    return runAndWait(std::move(task), {});
}

bool GuiHandOver::runAndWait(std::function<void()> task, const std::function<bool()>& abandon) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return false;
    if (onWindowThread(*app)) {
        task();
        return true;
    }

    auto ticket = std::make_shared<Ticket>();
    ticket->task = std::move(task);
    std::call_once(receiverMade_, [&] {
        // Made by the first thread that needs it, handed to the window thread.
        auto* receiver = new Receiver(*this);
        receiver->moveToThread(app->thread());
        receiver_ = receiver;
    });

    std::unique_lock lock(mutex_);
    if (!open_) return false;
    const std::uint64_t releases = releases_;
    queue_.push_back(ticket);
    QCoreApplication::postEvent(receiver_, new QEvent(serveEventType()));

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
        ticket->started = true;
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
