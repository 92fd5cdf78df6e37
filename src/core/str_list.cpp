#include "core/str_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "core/protected_links.h"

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

// Reads the start of a regular file. `path` has had its links followed already;
// O_NOFOLLOW keeps a link put in its place meanwhile from being followed after all.
std::optional<std::string> readRegularFile(const std::string& path) {
    // O_NONBLOCK: a FIFO of that name must not hang the program.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string content;
    char buffer[4096];
    while (content.size() < THIStrList::kMostBytesRead) {
        const std::size_t wanted =
            std::min(sizeof buffer, THIStrList::kMostBytesRead - content.size());
        const ssize_t n = ::read(fd.get(), buffer, wanted);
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
    // A link that must not be followed counts as no file at all.
    const std::optional<FollowedName> name = followLinks(FileName.readStr(value, fileName_));
    if (!name) return;
    struct stat st {};
    if (::stat(name->path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
    if (std::optional<std::string> content = readRegularFile(name->path))
        lines_ = splitLines(*content);
    onChange.raise();
}

void THIStrList::doSetText(TData& value) {
    lines_ = splitLines(value.toStr());
    onChange.raise();
}

void THIStrList::doSaveFile(TData& value) {
    // A link keeps pointing where it did: the file it names gets the new content. A
    // dangling link, and a link that must not be followed, are left alone.
    const std::optional<FollowedName> name = followLinks(FileName.readStr(value, fileName_));
    if (!name) return;
    const std::string& path = name->path;
    std::optional<struct stat> replaced;  // the file being replaced
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (!exists && name->throughLink) return;
    if (exists) {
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
