// libFuzzer target: the translator's input path. The bytes become an input file (a
// memory file, named through /proc/self/fd) and, once more, raw frames on standard
// input; each is opened and read to its end by the same code kavo-translate uses. A
// refusal (Failure) is a fine outcome, a crash is not.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "translate/audio_input.h"
#include "translate/failure.h"
#include "translate/frame_aligner.h"
#include "translate/sample_bytes.h"

namespace {

class MemoryFile {
  public:
    MemoryFile() : fd_(::memfd_create("kavo-fuzz-input", MFD_CLOEXEC)) {}
    ~MemoryFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    int fd() const { return fd_; }
    // Replaces the content; returns the name that opens it.
    std::string hold(const std::uint8_t* data, std::size_t size) const {
        if (::ftruncate(fd_, 0) != 0) return {};
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) return {};
            done += static_cast<std::size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(fd_);
    }

  private:
    int fd_;
};

// Reads `name` to its end, or to a bound on the frames, so that a header claiming
// hours of silence in a coded format does not hold one input for long.
void readThrough(const std::string& name) {
    using namespace kavo::translate;
    try {
        const auto input = openInput(name);
        (void)input->frames();
        std::vector<std::uint8_t> buffer(FrameAligner::kMaxPushFrames * kFrameBytes);
        std::int64_t frames = 0;
        while (frames < 64 * static_cast<std::int64_t>(FrameAligner::kMaxPushFrames)) {
            const std::size_t got = input->read(buffer);
            if (got == 0) break;
            frames += static_cast<std::int64_t>(got);
        }
        (void)input->shortfall();
    } catch (const Failure&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MemoryFile file;
    // Standard input is the same memory file, from its start for every input.
    static const bool onStandardInput = ::dup2(file.fd(), STDIN_FILENO) == STDIN_FILENO;
    const std::string name = file.hold(data, size);
    if (name.empty()) return 0;
    readThrough(name);
    if (onStandardInput && ::lseek(STDIN_FILENO, 0, SEEK_SET) == 0) readThrough("-");
    return 0;
}
