#pragma once
// The four operating choices of the program without a window: read with the window's
// own settings element from KAVO.ini in the working directory, or from the file
// named on the command line, with the command line's choices winning, at the start
// and again at each reload. The cells the processor reads are set field by field,
// each whole (controls/selector_cells.h), and a field the command line gives is
// never set from the file, so a reload switches without a gap and without a moment
// on the file's value. A missing or unreadable file keeps the choices in force. The
// file is never written.
//
// read() returns the line that tells what was read; main thread only. The cells'
// data outputs may be read on any thread.

#include <string>

#include "cli/choice_options.h"
#include "controls/selector_cells.h"
#include "core/multi_element.h"

namespace kavo::headless {

class ChoiceReader {
  public:
    explicit ChoiceReader(const cli::ChoiceOptions& options);
    ChoiceReader(const ChoiceReader&) = delete;
    ChoiceReader& operator=(const ChoiceReader&) = delete;

    SelectorCells& cells() { return cells_; }
    const std::string& fileName() const { return fileName_; }

    // Reads the file and applies the command line's choices; the line for the user.
    std::string read();

    // The choices in force, as options: "--rx 25.0u --tx 25.0l --out R --listen S".
    std::string describe() const;

  private:
    // The file's fields 1..4, passed on to the cells unless the command line gives
    // that choice.
    void doFileRx(TData& value);
    void doFileTx(TData& value);
    void doFileOut(TData& value);
    void doFileListen(TData& value);

    cli::ChoiceOptions options_;
    std::string fileName_;
    SelectorCells cells_;
    THIMultiElementEx settings_;
};

}  // namespace kavo::headless
