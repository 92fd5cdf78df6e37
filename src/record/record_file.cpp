/*
 * Claims a new file and has libsndfile encode FLAC into it through callbacks on a plain
 * descriptor. Frames enter by write(), and the encoded bytes come back through Io::write, which
 * keeps the offset and size. The shared state is reason_: once a failure has set it, both write()
 * and the callback refuse more output. At the end the encoder must finish before the descriptor is
 * synced and closed, because its last bytes still pass through it.
 */
#include "record/record_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "record/record_error.h"

namespace kavo::record {

// Example: tm_year 124, tm_mon 2, tm_mday 5 at 07:08:09 with variant 2 gives
// "kavo-20240305-070809_2.flac"; variant 1 leaves the suffix out.
std::string recordFileName(const std::tm& local, int variant) {
    char name[64];
    char suffix[16] = "";
    if (variant > 1) std::snprintf(suffix, sizeof suffix, "_%d", variant);
    std::snprintf(name, sizeof name, "kavo-%04d%02d%02d-%02d%02d%02d%s.flac", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  suffix);
    return name;
}

// libsndfile's calls on the file, over the descriptor.
struct RecordFile::Io {
    static RecordFile& of(void* user) { return *static_cast<RecordFile*>(user); }

    static sf_count_t length(void* user) {
        struct stat s {};
        return ::fstat(of(user).fd_, &s) == 0 ? static_cast<sf_count_t>(s.st_size) : -1;
    }
    static sf_count_t seek(sf_count_t offset, int whence, void* user) {
        RecordFile& file = of(user);
        const off_t at = ::lseek(file.fd_, static_cast<off_t>(offset), whence);
        // A failed seek leaves the offset alone, so tell() keeps matching the descriptor.
        if (at >= 0) file.position_ = at;
        return at;
    }
    static sf_count_t read(void* into, sf_count_t bytes, void* user) {
        RecordFile& file = of(user);
        const ssize_t got = ::read(file.fd_, into, static_cast<std::size_t>(bytes));
        if (got < 0) return 0;
        file.position_ += got;
        return got;
    }
    static sf_count_t write(const void* from, sf_count_t bytes, void* user) {
        RecordFile& file = of(user);
        if (file.failed()) return 0;
        const auto* at = static_cast<const char*>(from);
        sf_count_t done = 0;
        while (done < bytes) {
            const ssize_t put =
                ::write(file.fd_, at + done, static_cast<std::size_t>(bytes - done));
            // Interrupted before any byte was written: the same remainder is tried again instead
            // of ending the recording.
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                file.fail(put < 0 ? std::strerror(errno) : "nothing written");
                break;
            }
            done += put;
        }
        // Counts a partial write too, since those bytes are in the file even when a later round
        // failed.
        file.position_ += done;
        // A header rewrite moves the offset back to the start, so the size is the furthest point
        // reached: 42 bytes rewritten at 0 in a file of 1000 leave 1000.
        file.size_ =
            std::max<std::uint64_t>(file.size_, static_cast<std::uint64_t>(file.position_));
        return done;
    }
    static sf_count_t tell(void* user) { return of(user).position_; }
};

RecordFile::RecordFile(const std::filesystem::path& folder, const std::tm& local, std::int32_t rate,
                       std::int32_t channels) {
    for (int variant = 1;; ++variant) {
        path_ = folder / recordFileName(local, variant);
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) break;
        // Only a taken name leads to the next variant; any other error, or the 1000th taken name,
        // ends the search.
        if (errno != EEXIST || variant == 1000)
            throw RecordError(path_.string() + ": cannot create it: " + std::strerror(errno));
    }
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SF_VIRTUAL_IO io{&Io::length, &Io::seek, &Io::read, &Io::write, &Io::tell};
    sndfile_ = sf_open_virtual(&io, SFM_WRITE, &info, this);
    // The header now, not with the first frames: a file stopped or killed before any
    // frame came is still a FLAC file.
    if (!sndfile_ || sf_command(sndfile_, SFC_UPDATE_HEADER_NOW, nullptr, 0) != 0 || failed()) {
        // Fetched before sf_close frees the handle. The cleanup is done here because a throwing
        // constructor never runs the destructor.
        const std::string why = failed() ? reason_ : sf_strerror(sndfile_);
        if (sndfile_) sf_close(sndfile_);
        ::close(fd_);
        ::unlink(path_.c_str());
        throw RecordError(path_.string() + ": cannot write FLAC: " + why);
    }
}

RecordFile::~RecordFile() {
    close();
}

void RecordFile::fail(const std::string& reason) {
    // The first reason stays, as later errors tend to follow from it. It must not be empty:
    // failed() tests just that.
    if (reason_.empty()) reason_ = reason;
}

bool RecordFile::write(const std::int16_t* frames, std::size_t count) {
    if (failed() || !sndfile_) return false;
    const sf_count_t put = sf_writef_short(sndfile_, frames, static_cast<sf_count_t>(count));
    // When Io::write failed inside this call, its errno text is already set and wins over
    // libsndfile's.
    if (put != static_cast<sf_count_t>(count)) fail(sf_strerror(sndfile_));
    return !failed();
}

// Covers the bytes that reached Io::write; frames still held by the encoder are not among them.
bool RecordFile::sync() {
    if (fd_ < 0) return false;
    if (::fdatasync(fd_) != 0) fail(std::strerror(errno));
    return !failed();
}

bool RecordFile::close() {
    // A repeated call, such as the destructor's after an explicit close(), only reports the
    // earlier outcome.
    if (fd_ < 0) return !failed();
    if (sndfile_) {
        const int error = sf_close(sndfile_);
        if (error != 0) fail(sf_error_number(error));
    }
    sndfile_ = nullptr;
    if (!failed() && ::fdatasync(fd_) != 0) fail(std::strerror(errno));
    if (::close(fd_) != 0) fail(std::strerror(errno));
    fd_ = -1;
    return !failed();
}

}  // namespace kavo::record
