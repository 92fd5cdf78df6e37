// libFuzzer target: the settings reader. The bytes become a settings file, which the
// settings element loads and cuts into its four fields, handed to the selector cells
// as the translator's scheme links them. The cells must then hold what the reader
// promises, worked out here from the bytes alone:
// - the file's text is its lines, each ended by a carriage return and line feed
//   (a line ends at a carriage return, a line feed right after it belongs to that
//   break, a line feed alone is an ordinary character, a last line without a break
//   counts); that text is cut at every ";", stopping when nothing is left;
// - the receive and transmit cells hold parts 1 and 2 as text, byte for byte, or
//   their start values when the file has no such part;
// - the channel cell is 0 or 1: part 3's integer reading when that is 0 or 1, else
//   the start state's;
// - the duplex cell is 0, 1 or 2: part 4's integer reading when that is one of
//   them, else the start state's.
// A cell that holds anything else aborts the run with a line saying which.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "controls/selector_cells.h"
#include "controls/selector_rules.h"
#include "core/link_dispatch.h"
#include "core/multi_element.h"
#include "core/str_list.h"
#include "settings/settings_element.h"
#include "support/temp_folder.h"

namespace {

using namespace kavo;

// The file's text as the reader sees it: its lines, each ended by CR LF.
std::string textOf(std::string_view bytes) {
    bytes = bytes.substr(0, THIStrList::kMostBytesRead);
    std::string text;
    std::size_t lineStart = 0;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (bytes[i] != '\r') {
            ++i;
            continue;
        }
        text.append(bytes.substr(lineStart, i - lineStart)).append("\r\n");
        i += i + 1 < bytes.size() && bytes[i + 1] == '\n' ? 2 : 1;
        lineStart = i;
    }
    if (lineStart < bytes.size()) text.append(bytes.substr(lineStart)).append("\r\n");
    return text;
}

// The parts of `text` cut at ";".
std::vector<std::string> partsOf(std::string_view text) {
    std::vector<std::string> parts;
    while (!text.empty()) {
        const std::size_t cut = text.find(';');
        parts.emplace_back(text.substr(0, cut));
        text = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);
    }
    return parts;
}

// A value for the failure line: kind and content, bytes outside printable ASCII
// escaped.
std::string shown(const TData& value) {
    if (value.kind() == TData::Kind::Int) return "integer " + std::to_string(value.toInt());
    if (value.kind() != TData::Kind::Str) return "a value of another kind";
    std::string out = "text \"";
    for (const unsigned char c : value.str()) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        }
    }
    return out + "\"";
}

void expectCell(const char* cell, const TData& held, const TData& promised) {
    if (held == promised) return;
    std::fprintf(stderr, "settings reader: the %s cell holds %s, the file gives %s\n", cell,
                 shown(held).c_str(), shown(promised).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file for the whole run, in a folder of its own, removed when the run ends.
    static const test::TempFolder folder;
    static const std::string path = (folder.path() / "KAVO.ini").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::fprintf(stderr, "settings fuzz target: cannot write %s\n", path.c_str());
        std::abort();
    }

    SelectorCells cells;
    THIMultiElementEx settings(4, 4);
    settings.onEvent(0).connect(input<&SelectorCells::doSetRxMode>(cells));
    settings.onEvent(1).connect(input<&SelectorCells::doSetTxMode>(cells));
    settings.onEvent(2).connect(input<&SelectorCells::doSetChannel>(cells));
    settings.onEvent(3).connect(input<&SelectorCells::doSetDuplex>(cells));
    settings.build([&](THIMultiElement& c) {
        return std::make_unique<TClassMultiElementEx_265B440>(c, path);
    });
    link_dispatch::set(true);
    TData none;
    settings.doWork(none, 0);

    const std::vector<std::string> parts =
        partsOf(textOf(std::string_view(reinterpret_cast<const char*>(data), size)));
    // A part's integer reading, by the values' own rule; -1 (no button's) when absent.
    const auto reading = [&](std::size_t part) {
        return part < parts.size() ? TData(parts[part]).toInt() : -1;
    };
    const auto bandCell = [&](std::size_t part, std::int32_t start) {
        return part < parts.size() ? TData(parts[part]) : TData(start);
    };
    TData value;
    cells.getRxMode(value);
    expectCell("receive mode", value, bandCell(0, selector_rules::kReceiveStartMode));
    cells.getTxMode(value);
    expectCell("transmit mode", value, bandCell(1, selector_rules::kTransmitStartMode));
    // 0 checks "R" (Channel 0), 1 checks "L" (Channel 1); else the start state stays.
    const std::int32_t channel = reading(2);
    cells.getChannel(value);
    expectCell("channel", value,
               TData(channel == 0 || channel == 1
                         ? channel
                         : selector_rules::channelValue(selector_rules::kChannelStart)));
    // 0 checks "S", 1 "R", 2 "T", and DuplexMode is that number; else the start state.
    const std::int32_t duplex = reading(3);
    cells.getDuplexMode(value);
    expectCell("duplex", value,
               TData(duplex >= 0 && duplex <= 2
                         ? duplex
                         : selector_rules::duplexValue(selector_rules::kDuplexStart)));
    link_dispatch::set(false);
    return 0;
}
