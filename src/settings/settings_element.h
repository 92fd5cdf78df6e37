#pragma once
// The settings element: loads "KAVO.ini" from the working directory at start-up and
// hands its four ";"-separated fields out, and writes the four values back at close.
// A program without a window names another file of the same format.
//
// Points (through its THIMultiElementEx container): input 0 doLoad, input 1 doSave;
// outputs 0..3 onField1..onField4; data inputs 0..3 Field1..Field4.
// Window thread only.

#include <string>

#include "core/format_str.h"
#include "core/hub.h"
#include "core/index_to_chanel.h"
#include "core/multi_element.h"
#include "core/str_enum.h"
#include "core/str_list.h"

namespace kavo {

class TClassMultiElementEx_265B440 : public TClassMultiBase {
  public:
    static constexpr const char* kFileName = "KAVO.ini";
    static constexpr int kFields = 4;

    explicit TClassMultiElementEx_265B440(THIMultiElement& container,
                                          std::string fileName = kFileName);

    const THIStrList& lineList() const { return lineList_; }
    // For tests: the list's onChange is left unlinked in the scheme.
    THIStrList& lineList() { return lineList_; }

  private:
    THIEditMultiEx points_;
    THIStrList lineList_;
    THIFormatStr lineBuilder_;
    THIHub loadHub_;
    THIHub saveHub_;
    THIStr_Enum splitter_;
    THIIndexToChanel router_;
};

}  // namespace kavo
