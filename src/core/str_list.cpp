#include "core/str_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>

namespace kavo {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::string THIStrList::text() const {
    std::string out;
    for (const std::string& line : lines_) {
        out += line;
        out += "\r\n";
    }
    return out;
}

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

std::optional<std::string> readRegularFile(const std::string& path) {
    // O_NONBLOCK: a FIFO of that name must not hang the program.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    return content;
}

// Read-only in the sense users know: no write permission for us, or no write bit
// at all (the latter holds even for root).
bool writable(const std::string& path, const struct stat& st) {
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    return ::access(path.c_str(), W_OK) == 0;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a fresh file next to `path` for the new content. It is created with mode
// 0666 so that the kernel applies the umask (and any default ACL of the folder), as
// it would to a file created in place.
int createTemp(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".tmp" + std::to_string(::getpid()) + "." +
               std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The new file takes the old one's owner (where we may give it) and mode.
bool keepOwnerAndMode(int fd, const struct stat& old) {
    // Only root may hand a file to another owner; for anyone else this fails harmlessly.
    [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

bool writeAll(int fd, const std::string& content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

void THIStrList::doLoadFile(TData& value) {
    const std::string path = FileName.readStr(value, fileName_);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    if (std::optional<std::string> content = readRegularFile(path)) lines_ = splitLines(*content);
    onChange.raise();
}

void THIStrList::doSetText(TData& value) {
    lines_ = splitLines(value.toStr());
    onChange.raise();
}

void THIStrList::doSaveFile(TData& value) {
    std::string path = FileName.readStr(value, fileName_);
    std::optional<struct stat> replaced;  // the file being replaced
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // A link keeps pointing where it did: the file it names gets the new content.
        // A dangling link is left alone.
        char* target = ::realpath(path.c_str(), nullptr);
        if (!target) return;
        path = target;
        std::free(target);
    }
    if (::lstat(path.c_str(), &st) == 0) {
        // Replacing a special file by rename would change what it is.
        if (!S_ISREG(st.st_mode) || !writable(path, st)) return;
        replaced = st;
    }
    const std::string folder = folderOf(path);
    struct stat folderStat {};
    if (::stat(folder.c_str(), &folderStat) != 0 || !writable(folder, folderStat)) return;

    std::string temp;
    Fd fd(createTemp(path, temp));
    if (fd.get() < 0) return;
    const bool written = writeAll(fd.get(), text()) &&
                         (!replaced || keepOwnerAndMode(fd.get(), *replaced)) &&
                         ::fsync(fd.get()) == 0;
    if (::close(fd.release()) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return;
    }
    // Make the rename itself durable.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace kavo
