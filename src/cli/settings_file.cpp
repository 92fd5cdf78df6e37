/*
 * Opens the named file and checks the type of the open descriptor, so that both answers concern
 * the same file.
 */
#include "cli/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kavo::cli {

std::optional<std::string> settingsFileProblem(const std::string& name) {
    // O_NONBLOCK keeps a FIFO without a writer from holding up the open.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return name + ": " + std::strerror(errno);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular) return name + ": not a settings file (not a regular file)";
    return std::nullopt;
}

}  // namespace kavo::cli
