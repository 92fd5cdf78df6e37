#pragma once
// THIStrList: a list of text lines with file load and save.
//
// Line splitting: a line ends at CR; an LF right after that CR belongs to the same
// break. A lone LF is an ordinary character. A final line without a break counts;
// a break at the very end starts no further line.

#include <string>
#include <string_view>
#include <vector>

#include "core/points.h"

namespace kavo {

std::vector<std::string> splitLines(std::string_view text);

class THIStrList {
  public:
    // A load reads no more than this from the start of the file: a huge (or sparse)
    // file must not take the program's memory.
    static constexpr std::size_t kMostBytesRead = 1 << 20;

    explicit THIStrList(std::string fileName) : fileName_(std::move(fileName)) {}

    // Loads the named file when it is a readable regular file; a missing file or a
    // folder changes nothing. An existing file that cannot be read leaves the list
    // as it was and still raises onChange. Links are followed as the kernel's
    // protected-symlinks rule allows (see core/protected_links.h); a link the rule
    // refuses counts as no file.
    void doLoadFile(TData& value);
    // Replaces the lines with the value's text split into lines; raises onChange.
    void doSetText(TData& value);
    // Writes Text to the named file. The new content goes to a temporary file in the
    // same folder that is then renamed over the old one, so an interrupted save never
    // leaves a truncated file. A read-only file or folder is left as it is. A link is
    // written through to the file it names, unless it leads nowhere or the
    // protected-symlinks rule refuses it: then nothing is written.
    void doSaveFile(TData& value);
    // Data output Text: every line followed by CR LF.
    void getText(TData& result) const { result = TData(text()); }

    std::string text() const;
    const std::vector<std::string>& lines() const noexcept { return lines_; }

    DataInput FileName;
    Event onChange;

  private:
    std::string fileName_;
    std::vector<std::string> lines_;
};

}  // namespace kavo
