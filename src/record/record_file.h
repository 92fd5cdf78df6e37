#pragma once
// RecordFile: one recording on disk, a FLAC file (16-bit, written by libsndfile) in a
// new file of the folder, named by the start time in local time:
//   kavo-YYYYMMDD-HHMMSS.flac
// An existing file is never replaced: the name is claimed with O_EXCL, and where it is
// taken (a restart within the same second) the first free of
//   kavo-YYYYMMDD-HHMMSS_2.flac, _3, ...
// is used; "_" sorts after ".", so a listing shows the variants after the first file of
// that second and before the next second's.
//
// libsndfile writes through our own calls on the file (virtual I/O), so that a failed
// write keeps its reason (errno) and nothing more is written after it: the header is
// then never rewritten with a length the file does not hold, and the file stays as a
// kill would leave it, readable up to its last whole FLAC frame.
//
// What a reader sees (libsndfile 1.2): a file closed by close() reports its length; one
// cut short (killed, a power cut, a full disk) reports an unknown length (SF_COUNT_MAX
// frames) and reads to its last whole frame (FLAC frames of 4096 samples, 0.256 s at
// 16000 Hz).
//
// One thread at a time (the recording's writer); the constructor and close may block on
// the disk.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

struct sf_private_tag;

namespace kavo::record {

// The file name for a recording started at `local` (a local time); `variant` 1 is the
// plain name, 2 and up the names for a second already taken.
std::string recordFileName(const std::tm& local, int variant = 1);

class RecordFile {
  public:
    // Creates the file for `local` in `folder` (its first free name) and opens it for
    // FLAC, 16-bit, `channels` at `rate`. Throws RecordError with one line naming the
    // file or folder and the reason.
    RecordFile(const std::filesystem::path& folder, const std::tm& local, std::int32_t rate,
               std::int32_t channels);
    ~RecordFile();
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

    // Appends `frames` interleaved frames. False once any write failed (reason() says
    // why); nothing is written after that.
    bool write(const std::int16_t* frames, std::size_t count);
    // What was written so far onto the disk (fdatasync); false when that failed.
    bool sync();
    // Completes the file (the last frame, the header with the length and checksum),
    // puts it onto the disk and closes it; false when anything failed, with reason().
    bool close();
    // Why a write failed ("File too large"); empty while none did.
    const std::string& reason() const noexcept { return reason_; }
    bool failed() const noexcept { return !reason_.empty(); }
    // The bytes in the file.
    std::uint64_t bytes() const noexcept { return size_; }

  private:
    struct Io;
    void fail(const std::string& reason);

    std::filesystem::path path_;
    int fd_ = -1;
    sf_private_tag* sndfile_ = nullptr;
    std::string reason_;
    std::int64_t position_ = 0;
    std::uint64_t size_ = 0;
};

}  // namespace kavo::record
