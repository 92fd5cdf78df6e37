#pragma once
// Following the symbolic links of a file name as the kernel's protected-symlinks
// rule does, whatever the system's own setting: in a folder that is sticky and
// writable by everyone (/tmp and the like) a link is followed only when it belongs
// to the user or to the folder's owner. Anyone may plant a link there; following a
// stranger's link would let them choose which file the program reads or
// overwrites. realpath() and a plain open() on a system with the rule switched
// off follow every link, so callers resolve the name here first.

#include <optional>
#include <string>

namespace kavo {

struct FollowedName {
    std::string path;          // the name with every link of its last part followed
    bool throughLink = false;  // the name was a link
};

// The name the links of `path` lead to (the last part of each step; folders on the
// way are taken as they are). Nothing when a step is a link the rule refuses, when
// a link cannot be read, or after 40 links in a row (a loop). A name that does not
// exist, or a link that leads nowhere, gives the name where the chain ends.
std::optional<FollowedName> followLinks(std::string path);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string folderOf(const std::string& path);

}  // namespace kavo
