#pragma once
// A TData that the window thread replaces and any thread reads whole.
//
// Every value ever stored stays alive, interned, until the cell is destroyed, so a
// reader on the capture thread can copy the current one without a lock and without
// waiting for the window thread. Distinct values are few (mode indices and the texts
// of one settings file), so the kept set stays small.

#include <atomic>
#include <memory>
#include <vector>

#include "core/tdata.h"

namespace kavo {

class ValueCell {
  public:
    explicit ValueCell(TData initial) { set(std::move(initial)); }
    ValueCell(const ValueCell&) = delete;
    ValueCell& operator=(const ValueCell&) = delete;

    // Window thread only.
    void set(TData value) {
        for (const auto& kept : kept_) {
            if (*kept == value) {
                current_.store(kept.get(), std::memory_order_release);
                return;
            }
        }
        kept_.push_back(std::make_unique<const TData>(std::move(value)));
        current_.store(kept_.back().get(), std::memory_order_release);
    }

    // Any thread.
    TData get() const { return *current_.load(std::memory_order_acquire); }

  private:
    std::vector<std::unique_ptr<const TData>> kept_;
    std::atomic<const TData*> current_{nullptr};
};

}  // namespace kavo
