#pragma once
// The translator's scheme: the processor linked as the window program links it, with
// the caller in the place of the sound server.
//
//   capture:   bytes -> THIBASS_RecordStart (capture stream) -> onCapture -> doBuffer
//   reset:     THIBASS_RecordStart onStart -> doReset, once, when the scheme starts
//   playback:  THIBASS_StreamCreate fill, one pull of Data per 16-bit slot ->
//              sample bridge (THIEventFromData) -> doSample -> onSample -> bridge
//   choices:   TxMode, RxMode, OutChannel, Duplex <- selector cells, which the
//              settings element (TClassMultiElementEx_265B440) loads from a settings
//              file and the command line then sets, each as the window's selectors do
//
// So every played byte is what the live program's playback would take from the
// processor's rings. The processor is the window program's block translator, or with
// Choices::clean the overlapped one (dsp/overlapped_translator.h), linked the same way. The scheme
// switches the process-wide link dispatch on when it starts and off when it is destroyed. One
// thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "controls/selector_cells.h"
#include "core/event_from_data.h"
#include "core/multi_element.h"
#include "dsp/overlapped_translator.h"
#include "dsp/processor.h"
#include "elements/bass_record_start.h"
#include "elements/bass_stream_create.h"
#include "translate/offline_sound_library.h"

namespace kavo::translate {

struct Choices {
    std::string settingsFile;  // a file in the format of "KAVO.ini"; empty for none
    // Given on the command line; each overrides the file's field, as a click would.
    std::optional<std::int32_t> rxMode;
    std::optional<std::int32_t> txMode;
    std::optional<std::int32_t> channel;  // Channel: 1 "L", 0 "R"
    std::optional<std::int32_t> duplex;   // DuplexMode: 0 "S", 1 "R", 2 "T"
    bool clean = false;                   // the overlapped translator
};

class TranslationScheme {
  public:
    explicit TranslationScheme(const Choices& choices);
    ~TranslationScheme();
    TranslationScheme(const TranslationScheme&) = delete;
    TranslationScheme& operator=(const TranslationScheme&) = delete;

    // One captured fragment: frames of left, right, 16-bit signed little-endian.
    void capture(std::span<const std::uint8_t> bytes);
    // One playback request: fills `bytes` slot by slot, left first.
    void play(std::span<std::uint8_t> bytes);

    const SelectorCells& cells() const { return cells_; }
    // The block translator, or null with Choices::clean.
    const ThiInlineCode_3D2D170* processor() const { return processor_.get(); }
    // The overlapped translator, or null without Choices::clean.
    const OverlappedTranslator* clean() const { return clean_.get(); }

    // Output for input frame k (counted from the start) is in ring entry k + delay() + 1;
    // the rings grow by whole granules of granule() frames.
    std::int32_t delay() const { return clean_ ? OverlappedTranslator::kDelay : 0; }
    std::int32_t granule() const {
        return clean_ ? OverlappedTranslator::kHop : ThiInlineCode_3D2D170::kBlockLength;
    }

  private:
    template <class Processor>
    void link(Processor& p);

    OfflineSoundLibrary sound_;
    SelectorCells cells_;
    THIMultiElementEx settings_;
    THIBASS_RecordStart capture_;
    // One of the two, large: on the heap.
    std::unique_ptr<ThiInlineCode_3D2D170> processor_;
    std::unique_ptr<OverlappedTranslator> clean_;
    THIEventFromData sampleBridge_;
    THIBASS_StreamCreate playbackStream_;
};

}  // namespace kavo::translate
