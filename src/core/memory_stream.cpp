/*
 * Copies bytes in and out of a vector at a shared position. Calls keep position_ <= size_ <=
 * storage_.size(), so the subtraction in read cannot wrap.
 */
#include "core/memory_stream.h"

#include <cstring>

namespace kavo {

void MemoryStream::setSize(std::size_t size) {
    if (size > storage_.size()) storage_.resize(size);
    size_ = size;
    // Shrinking from 10 to 4 with the position at 7 moves it to 4.
    if (position_ > size_) position_ = size_;
}

std::size_t MemoryStream::write(const void* bytes, std::size_t count) {
    if (count == 0) return 0;
    const std::size_t end = position_ + count;
    if (end > size_) setSize(end);
    std::memcpy(storage_.data() + position_, bytes, count);
    position_ = end;
    return count;
}

std::size_t MemoryStream::read(void* bytes, std::size_t count) noexcept {
    const std::size_t available = size_ - position_;
    if (count > available) count = available;
    if (count == 0) return 0;
    std::memcpy(bytes, storage_.data() + position_, count);
    position_ += count;
    return count;
}

}  // namespace kavo
