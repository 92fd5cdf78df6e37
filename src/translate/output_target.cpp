/*
 * Decides in the constructor where the output goes and opens it, so that refusals come before any
 * data is written. target_ records the choice: empty means writing in place, otherwise a temporary
 * file waits for commit() to rename it. A target destroyed without a successful commit() removes
 * that file.
 */
#include "translate/output_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "translate/failure.h"
#include "translate/temporary_file.h"

namespace kavo::translate {

namespace {

// Device and inode are compared instead of names, so a hard link or another path to the input is
// recognised. An inode of 0, as in a zeroed struct, matches nothing.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino != 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

Failure systemFailure(const std::string& name) {
    return Failure{name + ": " + std::strerror(errno)};
}

}  // namespace

OutputTarget::OutputTarget(const std::string& name, bool force, const struct stat& input)
    : name_(outputName(name)) {
    if (name == "-") {
        struct stat out {};
        // Only a regular file is refused here; a terminal may be input and output at once.
        if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && sameFile(out, input))
            throw Failure{name_ + ": is the input file"};
        fd_ = STDOUT_FILENO;
        return;
    }
    struct stat existing {};
    if (::stat(name.c_str(), &existing) == 0) {
        if (sameFile(existing, input)) throw Failure{name + ": is the input file"};
        if (S_ISDIR(existing.st_mode)) throw Failure{name + ": " + std::strerror(EISDIR)};
        if (!S_ISREG(existing.st_mode)) {
            fd_ = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd_ < 0) throw systemFailure(name);
            ownsFd_ = true;
            return;
        }
        if (!force) throw Failure{name + ": exists; use --force to replace it"};
        // Replace the file a symbolic link names, not the link.
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(name.c_str(), nullptr),
                                                         &std::free);
        // If the path cannot be resolved, the name is used as given.
        target_ = real ? real.get() : name;
    } else if (errno != ENOENT) {
        throw systemFailure(name);
    } else {
        target_ = name;
    }
    // The handlers go in first, so the file never exists without them.
    temporary_file::installSignalCleanup();
    fd_ = temporary_file::create(target_);
    if (fd_ < 0) throw systemFailure(name);
    ownsFd_ = true;
    // The new file gets the old one's permissions, or those of a newly created file.
    mode_t mode = existing.st_mode & 07777;
    // After ENOENT the struct still holds its zeros, so this test also tells a new name from an
    // old file. The mask can be read only by setting it, hence the two calls; with a mask of 022
    // the mode becomes 0644.
    if (!S_ISREG(existing.st_mode)) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd_, mode);
}

OutputTarget::~OutputTarget() {
    if (ownsFd_) ::close(fd_);
    if (!target_.empty()) temporary_file::remove();
}

void OutputTarget::commit() {
    if (target_.empty()) return;
    const int fd = fd_;
    // Given up before the close, so the destructor cannot close the descriptor a second time if
    // this one fails. A close error also stops the rename, which keeps the old file.
    ownsFd_ = false;
    if (::close(fd) != 0) throw systemFailure(name_);
    if (!temporary_file::renameOver(target_)) throw systemFailure(name_);
    target_.clear();
}

}  // namespace kavo::translate
