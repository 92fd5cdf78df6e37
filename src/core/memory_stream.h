#pragma once
// An in-memory byte stream with a size, a position and storage that only grows.
// Owned and used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavo {

class MemoryStream {
  public:
    std::size_t size() const noexcept { return size_; }
    std::size_t position() const noexcept { return position_; }
    const std::uint8_t* data() const noexcept { return storage_.data(); }

    // Changes the size; the storage is kept, so emptying and refilling does not allocate.
    void setSize(std::size_t size);
    void seek(std::size_t position) noexcept { position_ = position < size_ ? position : size_; }
    // Writes at the position, growing the size as needed; returns the bytes written.
    std::size_t write(const void* bytes, std::size_t count);
    // Reads from the position; returns the bytes read (fewer at the end).
    std::size_t read(void* bytes, std::size_t count) noexcept;

  private:
    std::vector<std::uint8_t> storage_;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};

}  // namespace kavo
