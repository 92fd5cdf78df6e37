#pragma once
// The place an output goes, checked before anything is written:
// - "-": standard output, written in place;
// - a device, FIFO or socket: opened and written in place, never replaced;
// - a regular file or a new name: a temporary file beside it is written and renamed
//   over the name only when the output is complete, so a failed or interrupted run
//   leaves no half file and the old file as it was. An existing file is replaced only
//   with `force`; the input itself never.
// A symbolic link to a file is followed: the file it names is replaced.

#include <sys/stat.h>

#include <string>

namespace kavo::translate {

class OutputTarget {
  public:
    // Throws Failure.
    OutputTarget(const std::string& name, bool force, const struct stat& input);
    ~OutputTarget();
    OutputTarget(const OutputTarget&) = delete;
    OutputTarget& operator=(const OutputTarget&) = delete;

    int fd() const noexcept { return fd_; }
    // Puts the complete output in place. Throws Failure.
    void commit();

  private:
    std::string name_;
    std::string target_;  // the name the temporary file replaces; empty when in place
    int fd_ = -1;
    bool ownsFd_ = false;
};

}  // namespace kavo::translate
