#pragma once
// A stretch of one thread's work whose hand-overs to the window thread travel together.
//
// Some components hand each update to the window thread and wait until it was applied
// (the meters). While a batch is open on a thread, such an update is only posted; when
// the outermost batch of that thread ends, the thread wakes the window thread once for
// all of them and waits until every one was applied (or the hand-overs are released).
// So the thread still does not go on past the batch before its updates are applied,
// but it pays one round trip to the window thread instead of one per update.
//
// A batch belongs to the thread that opens it; nested batches join the outermost one.

namespace kavo {

class HandOverBatch {
  public:
    // The hand-over that holds updates posted in a batch; sends them when it ends.
    class Sender {
      public:
        // Wakes the window thread for everything this thread posted, and waits.
        virtual void sendPosted() noexcept = 0;

      protected:
        ~Sender() = default;
    };

    HandOverBatch() noexcept : outermost_(open_ == nullptr) {
        if (outermost_) open_ = this;
    }
    ~HandOverBatch() {
        if (!outermost_) return;
        open_ = nullptr;
        if (sender_) sender_->sendPosted();
    }
    HandOverBatch(const HandOverBatch&) = delete;
    HandOverBatch& operator=(const HandOverBatch&) = delete;

    // The batch open on the calling thread, or null.
    static HandOverBatch* open() noexcept { return open_; }

    // A sender has posted an update in this batch. Updates of an earlier, different
    // sender are sent at once, so every sender's wait ends before the batch does.
    void posted(Sender& sender) noexcept {
        if (sender_ && sender_ != &sender) sender_->sendPosted();
        sender_ = &sender;
    }

  private:
    static inline thread_local HandOverBatch* open_ = nullptr;
    bool outermost_;
    Sender* sender_ = nullptr;
};

}  // namespace kavo
