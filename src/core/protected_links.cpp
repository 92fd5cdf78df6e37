/*
 * Resolves the last part of a path one link at a time: lstat examines the name, the folder rule
 * allows or refuses the link, and its target becomes the next name. A name that lstat cannot find
 * ends the chain as a result, not as a failure.
 */
#include "core/protected_links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace kavo {

namespace {

constexpr int kMostLinks = 40;  // as the kernel's own limit on a chain

// The rule itself, for a link described by `link` inside `folder`.
bool mayFollow(const struct stat& link, const struct stat& folder) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

std::optional<std::string> readLink(const std::string& path, const struct stat& link) {
    // The spare byte reveals truncation: a target that fills the whole buffer may be longer than
    // lstat reported, so it is refused.
    std::vector<char> buffer(static_cast<std::size_t>(link.st_size > 0 ? link.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(n));
}

}  // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::optional<FollowedName> followLinks(std::string path) {
    FollowedName followed;
    for (int step = 0; step <= kMostLinks; ++step) {
        struct stat link {};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
            followed.path = std::move(path);
            return followed;
        }
        // The extra pass only examines the name, so a chain of exactly 40 links still resolves.
        if (step == kMostLinks) break;
        const std::string folder = folderOf(path);
        struct stat folderStat {};
        if (::stat(folder.c_str(), &folderStat) != 0 || !mayFollow(link, folderStat))
            return std::nullopt;
        std::optional<std::string> target = readLink(path, link);
        if (!target) return std::nullopt;
        // A relative target counts from the link's folder: /tmp/a pointing to b becomes /tmp/b.
        path = target->front() == '/' ? *target : folder + "/" + *target;
        followed.throughLink = true;
    }
    return std::nullopt;
}

}  // namespace kavo
