/*
 * Picks a libsndfile format from an output's name and writes frames to a descriptor that the
 * caller has opened and goes on owning. outputFormat() turns the extension into a type and the
 * type into a subtype libsndfile can write at 96000 Hz stereo; openOutput() then takes that
 * format. Writing ends with close(): the destructor of SndfileOutput also closes, but drops
 * errors, and nothing may be written after close().
 */
#include "translate/audio_output.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "translate/audio_input.h"
#include "translate/failure.h"
#include "translate/sample_bytes.h"

namespace kavo::translate {

namespace {

std::string lower(std::string text) {
    // tolower() is undefined for negative values, which a plain char can have.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The extension of the last part of a path, without the dot; empty when none.
std::string extensionOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    // A leading dot starts the name: ".flac" has no extension, while "a.b/out.FLAC" gives "flac".
    if (dot == std::string::npos || dot == 0) return {};
    return lower(base.substr(dot + 1));
}

bool writable(int format) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = kChannels;
    info.format = format;
    return sf_format_check(&info) != 0;
}

// 16-bit samples where the type has them, otherwise its first subtype that can be
// written at this rate and channel count.
std::optional<int> withSubtype(int major) {
    if (writable(major | SF_FORMAT_PCM_16)) return major | SF_FORMAT_PCM_16;
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO subtype{};
        // The field goes in as an index and comes back as the subtype's format bits.
        subtype.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_SUBTYPE, &subtype, sizeof subtype);
        if (writable(major | subtype.format)) return major | subtype.format;
    }
    return std::nullopt;
}

// libsndfile's major formats (types), in its order.
std::vector<SF_FORMAT_INFO> majorFormats() {
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    std::vector<SF_FORMAT_INFO> majors(static_cast<std::size_t>(std::max(count, 0)));
    for (std::size_t i = 0; i < majors.size(); ++i) {
        majors[i].format = static_cast<int>(i);
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &majors[i], sizeof majors[i]);
    }
    return majors;
}

struct Alias {
    const char* extension;
    int major;
};
// Extensions people use beside the one libsndfile lists for a type.
constexpr Alias kAliases[] = {{"aif", SF_FORMAT_AIFF}, {"ogg", SF_FORMAT_OGG}};

// extension must be in lower case, as extensionOf() returns it. "raw" and the aliases are settled
// before the library's list is asked.
std::optional<int> majorFor(const std::string& extension) {
    if (extension == "raw") return SF_FORMAT_RAW;
    for (const Alias& a : kAliases)
        if (extension == a.extension) return a.major;
    for (const SF_FORMAT_INFO& major : majorFormats())
        if (major.extension && extension == lower(major.extension)) return major.format;
    return std::nullopt;
}

class SndfileOutput final : public AudioOutput {
  public:
    SndfileOutput(int fd, const std::string& name, int format) : name_(name) {
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = kChannels;
        info.format = format;
        // Cleared so that reason() finds only an errno set by the call below.
        errno = 0;
        file_ = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
        if (!file_) throw Failure{name_ + ": " + reason(nullptr)};
    }
    ~SndfileOutput() override {
        if (file_) sf_close(file_);
    }

    void write(std::span<const std::uint8_t> bytes) override {
        const std::size_t frames = bytes.size() / kFrameBytes;
        samples_.resize(frames * kChannels);
        fromLittleEndian(bytes.data(), samples_);
        errno = 0;
        const sf_count_t written =
            sf_writef_short(file_, samples_.data(), static_cast<sf_count_t>(frames));
        // A short count is a failure: the frames not written are not tried again.
        if (written != static_cast<sf_count_t>(frames)) throw Failure{name_ + ": " + reason(file_)};
    }

    void close() override {
        errno = 0;
        // Emptied first, so that the destructor does not close the file a second time, also when
        // this throws.
        SNDFILE* file = std::exchange(file_, nullptr);
        // Read while the handle still exists. The close can fail too, as it writes what is left;
        // errno comes first in the message, then the close's own code, then this earlier one.
        const int before = sf_error(file);
        const int error = sf_close(file);
        if (before != SF_ERR_NO_ERROR || error != SF_ERR_NO_ERROR)
            throw Failure{name_ + ": " +
                          (errno != 0 ? std::string(std::strerror(errno))
                                      : std::string(sf_error_number(error ? error : before)))};
    }

  private:
    // The system's reason when a system call failed, libsndfile's otherwise.
    static std::string reason(SNDFILE* file) {
        // With a null file, libsndfile gives the reason of the failed open.
        if (errno != 0) return std::strerror(errno);
        return sf_strerror(file);
    }

    std::string name_;
    SNDFILE* file_ = nullptr;
    std::vector<std::int16_t> samples_;
};

class RawOutput final : public AudioOutput {
  public:
    RawOutput(int fd, const std::string& name) : fd_(fd), name_(name) {}

    void write(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // A pipe may take only part of the bytes, so the loop goes on from done.
            const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw Failure{name_ + ": " + std::strerror(errno)};
            done += static_cast<std::size_t>(n);
        }
    }
    // Nothing is buffered here, and the descriptor stays the caller's.
    void close() override {}

  private:
    int fd_;
    std::string name_;
};

}  // namespace

std::optional<int> outputFormat(const std::string& name, int inputFormat) {
    const std::string extension = extensionOf(name);
    if (extension.empty()) {
        // Only the type is kept: an input of 24-bit FLAC gives 16-bit FLAC for an output named
        // "out". The input's whole format is the last resort.
        const int major = inputFormat & SF_FORMAT_TYPEMASK;
        if (major == SF_FORMAT_RAW) return kRawFormat;
        if (const auto format = withSubtype(major)) return format;
        return inputFormat;
    }
    const auto major = majorFor(extension);
    if (!major) return std::nullopt;
    // Settled before withSubtype(), which would add the subtype without naming the byte order.
    if (*major == SF_FORMAT_RAW) return kRawFormat;
    return withSubtype(*major);
}

std::string outputExtensions() {
    std::string list = "wav, flac";
    for (const SF_FORMAT_INFO& major : majorFormats()) {
        const std::string e = major.extension ? lower(major.extension) : "";
        // "wav" opens the list without a comma before it, so the search would miss it and it has
        // its own test.
        if (!e.empty() && e != "wav" && e != "flac" && list.find(", " + e) == std::string::npos &&
            withSubtype(major.format))
            list += ", " + e;
    }
    return list;
}

std::unique_ptr<AudioOutput> openOutput(int fd, const std::string& name, int format) {
    if (name == "-") return std::make_unique<RawOutput>(fd, outputName(name));
    return std::make_unique<SndfileOutput>(fd, name, format);
}

}  // namespace kavo::translate
