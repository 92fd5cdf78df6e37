/*
 * Delivers the input as 16-bit little-endian stereo frames, from a file through libsndfile or from
 * a raw descriptor. openInput() picks the reader, and read() is then repeated until it returns 0.
 * SndfileInput checks rate and channels on opening, notes how many frames the header claims and
 * counts those it hands out, so shortfall() is meaningful only after the last read. Errors leave
 * as Failure, with the input's name in front of the reason.
 */
#include "translate/audio_input.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "translate/failure.h"
#include "translate/sample_bytes.h"

namespace kavo::translate {

namespace {

// Quotes a file name for a shell command line when it needs quoting.
std::string shellWord(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_./+,:=@%", c);
    });
    if (plain) return word;
    std::string quoted = "'";
    // A single quote cannot stand within single quotes, so each one closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// "in.wav" -> "in-96k.wav": the converted file beside the original.
std::string convertedName(const std::string& name, const std::string& suffix) {
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    // A dot counts only after the first character of the last path part. In "a.b/in" it belongs to
    // the directory, giving "a.b/in-96k.wav"; in ".wav" it starts the name, giving ".wav-96k.wav".
    if (dot == std::string::npos || dot <= base) return name + suffix + ".wav";
    return name.substr(0, dot) + suffix + name.substr(dot);
}

class SndfileInput final : public AudioInput {
  public:
    SndfileInput(const std::string& name, int fd) : name_(name) {
        if (::fstat(fd, &identity_) != 0) {
            const int error = errno;
            ::close(fd);
            throw Failure{name + ": " + std::strerror(error)};
        }
        // open() for reading succeeds on a directory, so it is refused here with the system's own
        // wording.
        if (S_ISDIR(identity_.st_mode)) {
            ::close(fd);
            throw Failure{name + ": " + std::strerror(EISDIR)};
        }
        fd_ = fd;
        file_ = sf_open_fd(fd, SFM_READ, &info_, SF_TRUE);  // closes fd, also on failure
        if (!file_)
            throw Failure{name + ": not an audio file libsndfile reads (" + sf_strerror(nullptr) +
                          ")"};
        if (info_.samplerate != kRate || info_.channels != kChannels) {
            // The destructor does not run when the constructor throws, so the file is closed by
            // hand.
            sf_close(file_);
            throw Failure{wrongShapeMessage(name, info_.samplerate, info_.channels)};
        }
        sixteenBit_ = (info_.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16;
        claimed_ = claimedFrames();
    }
    ~SndfileInput() override { sf_close(file_); }

    // 16-bit files are read as they are; others go through doubles, so that the rounding and
    // limiting are those of sampleFromNormalised() and not the library's.
    std::size_t read(std::span<std::uint8_t> bytes) override {
        if (ended_) return 0;
        const std::size_t wanted = bytes.size() / kFrameBytes;
        sf_count_t got = 0;
        if (sixteenBit_) {
            shorts_.resize(wanted * kChannels);
            got = sf_readf_short(file_, shorts_.data(), static_cast<sf_count_t>(wanted));
        } else {
            doubles_.resize(wanted * kChannels);
            got = sf_readf_double(file_, doubles_.data(), static_cast<sf_count_t>(wanted));
        }
        // An error can come together with frames already decoded. After a cut those frames are
        // still delivered and the next call returns 0; any other error throws and drops them.
        if (got < 0 || sf_error(file_) != SF_ERR_NO_ERROR) {
            if (!cutShort()) throw Failure{name_ + ": " + sf_strerror(file_)};
            // What came before the cut is the last of the input.
            ended_ = true;
            got = std::max<sf_count_t>(got, 0);
        }
        const std::size_t samples = static_cast<std::size_t>(got) * kChannels;
        if (!sixteenBit_) {
            shorts_.resize(wanted * kChannels);
            for (std::size_t i = 0; i < samples; ++i)
                shorts_[i] = sampleFromNormalised(doubles_[i]);
        }
        toLittleEndian(std::span(shorts_.data(), samples), bytes.data());
        delivered_ += got;
        return static_cast<std::size_t>(got);
    }

    std::optional<std::string> shortfall() const override {
        if (!claimed_ || delivered_ >= *claimed_) return std::nullopt;
        return name_ + ": premature end of file: " + std::to_string(delivered_) + " of " +
               std::to_string(*claimed_) + " frames";
    }

    std::optional<std::int64_t> frames() const override {
        // SF_COUNT_MAX is libsndfile's mark for an unknown length. For a cut plain file this count
        // can be below claimed_.
        if (info_.frames <= 0 || info_.frames == SF_COUNT_MAX) return std::nullopt;
        return info_.frames;
    }
    int format() const override { return info_.format; }

  private:
    // A coded stream (FLAC) cut short ends in a decoding error once its last byte has
    // been read: the error came from the cut, not from damage in the middle, when a
    // file whose frame count is known has been read to its end.
    bool cutShort() const {
        if (!claimed_ || !S_ISREG(identity_.st_mode)) return false;
        // Moving by 0 only reports the offset. The library reads through this same descriptor, so
        // the offset shows how far it has got in the file.
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        return at >= 0 && at >= identity_.st_size;
    }

    // The frames the header gives. libsndfile counts the frames a file holds: where a
    // data chunk's size says more than the file holds, it counts those it holds and
    // notes the header's size in its log ("data : 76800 (should be 38379)").
    std::optional<std::int64_t> claimedFrames() {
        std::optional<std::int64_t> frames;
        if (info_.frames > 0 && info_.frames != SF_COUNT_MAX) frames = info_.frames;
        const int width = sampleWidth(info_.format);
        // Coded samples have no fixed width, so a byte count says nothing about frames and the
        // library's count stands.
        if (width == 0) return frames;
        std::string log(8192, '\0');
        sf_command(file_, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
        log.resize(std::strlen(log.c_str()));
        for (const char* chunk : {"\ndata : ", "\nSSND : "}) {
            const std::size_t at = log.find(chunk);
            if (at == std::string::npos) continue;
            unsigned long long said = 0;
            unsigned long long held = 0;
            // Only a line with both numbers counts. With 16-bit stereo, "76800 (should be 38379)"
            // gives 76800 / 4 = 19200 claimed frames, while the 38379 bytes held make 9594 whole
            // ones.
            if (std::sscanf(log.c_str() + at + std::strlen(chunk), "%llu (should be %llu)", &said,
                            &held) == 2 &&
                said > held)
                return static_cast<std::int64_t>(said / static_cast<unsigned>(width * kChannels));
        }
        return frames;
    }

    // Bytes of one sample of a plain sample format; 0 for coded ones.
    static int sampleWidth(int format) {
        switch (format & SF_FORMAT_SUBMASK) {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8:
            case SF_FORMAT_ULAW:
            case SF_FORMAT_ALAW:
                return 1;
            case SF_FORMAT_PCM_16:
                return 2;
            case SF_FORMAT_PCM_24:
                return 3;
            case SF_FORMAT_PCM_32:
            case SF_FORMAT_FLOAT:
                return 4;
            case SF_FORMAT_DOUBLE:
                return 8;
            default:
                return 0;
        }
    }

    std::string name_;
    int fd_ = -1;  // libsndfile's, for its position
    SF_INFO info_{};
    SNDFILE* file_ = nullptr;
    bool sixteenBit_ = false;
    std::optional<std::int64_t> claimed_;
    std::int64_t delivered_ = 0;
    bool ended_ = false;
    std::vector<std::int16_t> shorts_;
    std::vector<double> doubles_;
};

// Raw frames on standard input; a partial frame at the end is dropped.
class RawInput final : public AudioInput {
  public:
    explicit RawInput(int fd) : fd_(fd) {
        if (::fstat(fd, &identity_) != 0)
            throw Failure{"standard input: " + std::string(std::strerror(errno))};
    }

    // Starts with the bytes of a split frame left by the call before. bytes must have room for at
    // least one frame, since a result of 0 means the end. A read that stops inside a frame is
    // followed by another.
    std::size_t read(std::span<std::uint8_t> bytes) override {
        std::size_t have = carry_;
        std::copy_n(carried_, carry_, bytes.data());
        while (have < bytes.size()) {
            const ssize_t n = ::read(fd_, bytes.data() + have, bytes.size() - have);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw Failure{"standard input: " + std::string(std::strerror(errno))};
            if (n == 0) break;
            have += static_cast<std::size_t>(n);
            if (have % kFrameBytes == 0) break;  // hand over what a pipe delivered
        }
        const std::size_t frames = have / kFrameBytes;
        // If bytes ends inside a frame, the rest is kept for the next call; at the end of input it
        // is never completed and so dropped.
        carry_ = have - frames * kFrameBytes;
        std::copy_n(bytes.data() + frames * kFrameBytes, carry_, carried_);
        return frames;
    }

    std::optional<std::int64_t> frames() const override {
        if (!S_ISREG(identity_.st_mode)) return std::nullopt;
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        // Counted from the current offset, so a descriptor already partly read gives only what is
        // left; the division drops a partial frame.
        return (identity_.st_size - std::max<off_t>(at, 0)) / static_cast<off_t>(kFrameBytes);
    }
    int format() const override { return kRawFormat; }

  private:
    int fd_;
    std::uint8_t carried_[kFrameBytes] = {};
    std::size_t carry_ = 0;
};

}  // namespace

// For "in.wav" at 48000 Hz mono: found "48000 Hz, 1 channel", need "96000 Hz, 2 channels", command
// "sox in.wav -r 96000 -c 2 in-96k.wav".
std::string wrongShapeMessage(const std::string& name, int rate, int channels) {
    std::string found;
    std::string need;
    std::string effects;
    if (rate != kRate) {
        found = std::to_string(rate) + " Hz";
        need = std::to_string(kRate) + " Hz";
        effects += " -r " + std::to_string(kRate);
    }
    if (channels != kChannels) {
        if (!found.empty()) {
            found += ", ";
            need += ", ";
        }
        found += std::to_string(channels) + (channels == 1 ? " channel" : " channels");
        need += "2 channels";
    }
    std::string command = "sox " + shellWord(name) + effects;
    if (channels == 1) command += " -c 2";
    command += ' ';
    command += shellWord(convertedName(name, rate != kRate ? "-96k" : "-stereo"));
    // A sox effect goes after the output name; this one keeps the first two channels.
    if (channels > 2) command += " remix 1 2";
    return name + ": " + found + ", need " + need + "; convert with: " + command;
}

std::int16_t sampleFromNormalised(double value) noexcept {
    // NaN passes both range checks below, and converting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    const double scaled = std::nearbyint(value * 32768.0);
    if (scaled < -32768.0) return -32768;
    if (scaled > 32767.0) return 32767;
    return static_cast<std::int16_t>(scaled);
}

std::unique_ptr<AudioInput> openInput(const std::string& name) {
    if (name == "-") return std::make_unique<RawInput>(STDIN_FILENO);
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failure{name + ": " + std::strerror(errno)};
    // The descriptor now belongs to SndfileInput, which closes it when it refuses the file too.
    return std::make_unique<SndfileInput>(name, fd);
}

}  // namespace kavo::translate
