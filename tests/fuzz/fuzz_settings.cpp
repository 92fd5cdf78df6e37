// libFuzzer target: the settings reader. The bytes become a settings file, which the
// settings element loads and cuts into its four fields, handed to the selector cells
// as the translator's scheme links them; the cells' values are then read as the
// processor reads them.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "core/link_dispatch.h"
#include "core/multi_element.h"
#include "settings/settings_element.h"
#include "support/temp_folder.h"
#include "translate/selector_cells.h"

namespace {

using namespace kavo;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file for the whole run, in a folder of its own, removed when the run ends.
    static const test::TempFolder folder;
    static const std::string path = (folder.path() / "KAVO.ini").string();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    translate::SelectorCells cells;
    THIMultiElementEx settings(4, 4);
    settings.onEvent(0).connect(input<&translate::SelectorCells::doSetRxMode>(cells));
    settings.onEvent(1).connect(input<&translate::SelectorCells::doSetTxMode>(cells));
    settings.onEvent(2).connect(input<&translate::SelectorCells::doSetChannel>(cells));
    settings.onEvent(3).connect(input<&translate::SelectorCells::doSetDuplex>(cells));
    settings.build([&](THIMultiElement& c) {
        return std::make_unique<TClassMultiElementEx_265B440>(c, path);
    });
    link_dispatch::set(true);
    TData none;
    settings.doWork(none, 0);
    TData value;
    volatile std::int32_t sink = 0;
    cells.getRxMode(value);
    sink = sink ^ value.toInt();
    cells.getTxMode(value);
    sink = sink ^ value.toInt();
    cells.getChannel(value);
    sink = sink ^ value.toInt();
    cells.getDuplexMode(value);
    sink = sink ^ value.toInt();
    link_dispatch::set(false);
    return 0;
}
