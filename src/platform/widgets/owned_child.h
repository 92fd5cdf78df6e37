#pragma once
// Owns a QObject made with a parent (a control inside a window or panel): it is
// deleted when its owner goes, unless its parent has deleted it first, as Qt deletes
// the children of an object it deletes. Either may go first; the object is deleted
// once. Window thread only, as the object's own thread.

#include <QPointer>
#include <utility>

namespace kavo::widgets {

template <class T>
class OwnedChild {
  public:
    // Makes the object; its constructor's arguments name its parent.
    template <class... Args>
    explicit OwnedChild(Args&&... args) : object_(new T(std::forward<Args>(args)...)) {}
    ~OwnedChild() { delete object_.data(); }
    OwnedChild(const OwnedChild&) = delete;
    OwnedChild& operator=(const OwnedChild&) = delete;

    // Null once the parent has deleted it.
    T* get() const { return object_.data(); }
    T& operator*() const { return *object_; }
    T* operator->() const { return object_.data(); }

  private:
    QPointer<T> object_;
};

}  // namespace kavo::widgets
