#pragma once
// Containers stand in a scheme in place of a child scheme and forward its points.
//
//   container input i        -> the child's entry event i       (THIEditMulti::entry)
//   container data output i  -> pulls the child's data link i   (THIEditMulti::data)
//   child THIEditMulti::doWork(i)  -> raises container output i (THIMultiElement::onEvent)
//   child THIEditMulti::getVar(i)  -> pulls container data input i
//
// A pull through a container point whose far side is unlinked yields the
// no-value marker, so the reader falls back to its setting.

#include <functional>
#include <memory>
#include <vector>

#include "core/points.h"

namespace kavo {

class THIMultiElement;
class THIEditMulti;

// Common base of child schemes: owned by the container that built it.
class TClassMultiBase {
  public:
    explicit TClassMultiBase(THIMultiElement& container) : container_(container) {}
    virtual ~TClassMultiBase() = default;
    TClassMultiBase(const TClassMultiBase&) = delete;
    TClassMultiBase& operator=(const TClassMultiBase&) = delete;

    THIMultiElement& container() const noexcept { return container_; }
    THIEditMulti* points() const noexcept { return points_; }

  protected:
    // Each child scheme names the point element that stands for the container's points.
    void setPoints(THIEditMulti& points) noexcept { points_ = &points; }

  private:
    THIMultiElement& container_;
    THIEditMulti* points_ = nullptr;
};

class THIMultiElement {
  public:
    // The factory builds the child; it gets the container and captures whatever
    // else the child's constructor needs (native parent, main scheme).
    using Factory = std::function<std::unique_ptr<TClassMultiBase>(THIMultiElement&)>;

    explicit THIMultiElement(int outputs = 0, int dataInputs = 0)
        : outputs_(static_cast<std::size_t>(outputs)),
          dataInputs_(static_cast<std::size_t>(dataInputs)) {}
    virtual ~THIMultiElement() = default;
    THIMultiElement(const THIMultiElement&) = delete;
    THIMultiElement& operator=(const THIMultiElement&) = delete;

    void build(const Factory& factory) { child_ = factory(*this); }
    TClassMultiBase* child() const noexcept { return child_.get(); }

    // Container input i.
    void doWork(TData& value, std::uint16_t index);
    // Container data output i.
    void getData(TData& result, std::uint16_t index);

    // Container output i and data input i, linked by the owning scheme; numbered from 0.
    Event& onEvent(int index) { return outputs_.at(static_cast<std::size_t>(index)); }
    DataInput& dataInput(int index) { return dataInputs_.at(static_cast<std::size_t>(index)); }

  private:
    friend class THIEditMulti;
    std::vector<Event> outputs_;
    std::vector<DataInput> dataInputs_;
    std::unique_ptr<TClassMultiBase> child_;
};

// The container for the settings element; it forwards exactly like THIMultiElement.
class THIMultiElementEx : public THIMultiElement {
  public:
    using THIMultiElement::THIMultiElement;
};

// The point element inside a child scheme.
class THIEditMulti {
  public:
    THIEditMulti(THIMultiElement& container, int entries, int dataLinks)
        : container_(container),
          entries_(static_cast<std::size_t>(entries)),
          data_(static_cast<std::size_t>(dataLinks)) {}

    // Raised when container input i is called; linked inside the child.
    Event& entry(int index) { return entries_.at(static_cast<std::size_t>(index)); }
    // Pulled when container data output i is read; linked inside the child.
    DataInput& data(int index) { return data_.at(static_cast<std::size_t>(index)); }

    // Raises container output `index`; a point the container lacks does nothing.
    void doWork(TData& value, std::uint16_t index) {
        if (index < container_.outputs_.size()) container_.outputs_[index].raise(value);
    }
    // Pulls container data input `index`; a point the container lacks yields the
    // no-value marker.
    void getVar(TData& result, std::uint16_t index) {
        result = index < container_.dataInputs_.size() ? container_.dataInputs_[index].pull()
                                                       : TData::noValue();
    }

  private:
    friend class THIMultiElement;
    THIMultiElement& container_;
    std::vector<Event> entries_;
    std::vector<DataInput> data_;
};

class THIEditMultiEx : public THIEditMulti {
  public:
    using THIEditMulti::THIEditMulti;
};

inline void THIMultiElement::doWork(TData& value, std::uint16_t index) {
    if (!child_ || !child_->points()) return;
    THIEditMulti& points = *child_->points();
    if (index < points.entries_.size()) points.entries_[index].raise(value);
}

inline void THIMultiElement::getData(TData& result, std::uint16_t index) {
    THIEditMulti* points = child_ ? child_->points() : nullptr;
    if (!points || index >= points->data_.size()) {
        result = TData::noValue();
        return;
    }
    result = points->data_[index].pull();
}

}  // namespace kavo
