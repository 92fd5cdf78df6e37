/*
 * Wires one of two processors to a sound library that the caller feeds and drains, then sets it
 * running. The same connections are made for either processor, so capture and play need not know
 * which one is in use. Construction links first, then switches dispatch on, loads settings,
 * applies the caller's choices and starts the streams, in that order.
 */
#include "translate/translation_scheme.h"

#include "settings/settings_element.h"

namespace kavo::translate {

// A processor type must offer doReset, doBuffer, doSample and onSample under exactly these names,
// because the links are made from member pointers at compile time.
template <class Processor>
void TranslationScheme::link(Processor& p) {
    capture_.onStart.connect(input<&Processor::doReset>(p));
    capture_.onCapture.connect(input<&Processor::doBuffer>(p));
    p.onSample.connect(input<&THIEventFromData::doData>(sampleBridge_));
    playbackStream_.Data.connect(output<&THIEventFromData::getData>(sampleBridge_));
    sampleBridge_.onEvent.connect(input<&Processor::doSample>(p));
    cells_.linkTo(p);
}

TranslationScheme::TranslationScheme(const Choices& choices)
    : settings_(4, 4), capture_(sound_), playbackStream_(sound_) {
    if (choices.clean) {
        clean_ = std::make_unique<OverlappedTranslator>();
        link(*clean_);
    } else {
        processor_ = std::make_unique<ThiInlineCode_3D2D170>();
        link(*processor_);
    }

    // Fields 1..4 of the settings: receive, transmit, channel, duplex.
    settings_.onEvent(0).connect(input<&SelectorCells::doSetRxMode>(cells_));
    settings_.onEvent(1).connect(input<&SelectorCells::doSetTxMode>(cells_));
    settings_.onEvent(2).connect(input<&SelectorCells::doSetChannel>(cells_));
    settings_.onEvent(3).connect(input<&SelectorCells::doSetDuplex>(cells_));
    settings_.build([&](THIMultiElement& c) {
        return std::make_unique<TClassMultiElementEx_265B440>(c, choices.settingsFile);
    });

    // The settings load and the capture start below reach the cells and the processor through
    // links, so dispatch has to be on before them.
    link_dispatch::set(true);
    TData none;
    if (!choices.settingsFile.empty()) settings_.doWork(none, 0);
    // Must follow the load: with channel 0 in the file and 1 given, the cells end at 1.
    cells_.setGiven(choices.rxMode, choices.txMode, choices.channel, choices.duplex);

    playbackStream_.doCreate(none);
    capture_.doStart(none);
}

TranslationScheme::~TranslationScheme() {
    link_dispatch::set(false);
    // The destructor body runs before the members are destroyed, so the capture and playback
    // streams built on sound_ still exist here.
    sound_.free();
}

void TranslationScheme::capture(std::span<const std::uint8_t> bytes) {
    sound_.capture(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

void TranslationScheme::play(std::span<std::uint8_t> bytes) {
    sound_.play(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace kavo::translate
