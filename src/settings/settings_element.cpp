/*
 * Loads and saves one line of ";"-separated fields by linking components; the constructor itself
 * reads and writes no file. Both chains share lineList_: loading fills it and splits its text,
 * saving replaces its text and writes it out.
 */
#include "settings/settings_element.h"

#include <utility>

namespace kavo {

TClassMultiElementEx_265B440::TClassMultiElementEx_265B440(THIMultiElement& container,
                                                           std::string fileName)
    : TClassMultiBase(container),
      points_(container, 2, 0),
      lineList_(std::move(fileName)),
      lineBuilder_(kFields, "%1;%2;%3;%4"),
      loadHub_(2),
      saveHub_(2),
      splitter_(";", 1),
      router_(kFields + 1) {
    // Load: read the file, then cut its text into fields 1..4.
    points_.entry(0).connect(input<&THIHub::doEvent>(loadHub_));
    // Loading must come before splitting, because the splitter pulls its text from lineList_ only
    // when it runs.
    loadHub_.onEvent(1).connect(input<&THIStrList::doLoadFile>(lineList_));
    loadHub_.onEvent(2).connect(input<&THIStr_Enum::doEnum>(splitter_));
    splitter_.String.connect(output<&THIStrList::getText>(lineList_));
    splitter_.onEnum.connect(input<&THIIndexToChanel::doEvent>(router_));
    router_.Index.connect(output<&THIStr_Enum::getIndex>(splitter_));
    // Fields count from 1 and points from 0: with "a;b;c;d" the splitter's index 3 sends "c" to
    // point 2.
    for (int field = 1; field <= kFields; ++field)
        router_.onEvent(field).connect(
            input<&THIEditMultiEx::doWork>(points_, static_cast<std::uint16_t>(field - 1)));

    // Save: join the four values, make them the only line, write the file.
    points_.entry(1).connect(input<&THIFormatStr::doString>(lineBuilder_));
    // The same shift as in loading, so each value returns to the place it was read from.
    for (int field = 1; field <= kFields; ++field)
        lineBuilder_.Str(field).connect(
            output<&THIEditMultiEx::getVar>(points_, static_cast<std::uint16_t>(field - 1)));
    lineBuilder_.onResult.connect(input<&THIHub::doEvent>(saveHub_));
    saveHub_.onEvent(1).connect(input<&THIStrList::doSetText>(lineList_));
    saveHub_.onEvent(2).connect(input<&THIStrList::doSaveFile>(lineList_));

    setPoints(points_);
}

}  // namespace kavo
