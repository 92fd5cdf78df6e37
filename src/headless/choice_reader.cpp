/*
 * Fills the selector cells from the command line and a settings file, the command line winning.
 * The constructor connects the settings element's four events to the doFile handlers and hands the
 * given choices to the cells; each read then makes the element work, and its events arrive at
 * those handlers. A handler drops the file's value when the command line gave that choice. The
 * line read returns is built from the cells, so it tells what is in force, not what the file said.
 */
#include "headless/choice_reader.h"

#include "cli/settings_file.h"
#include "settings/settings_element.h"

namespace kavo::headless {

namespace {

// A mode as an option's value: the button's name for a mode index, else the value as
// the file holds it.
std::string modeText(const TData& mode) {
    const std::int32_t n = mode.toInt();
    // The number must also print back as the same text: "03" is not "3", so it is quoted as it
    // stands instead of being shown as a mode's name.
    if (n >= 0 && n < selector_rules::kModes && mode.toStr() == std::to_string(n))
        return cli::modeName(n);
    return "'" + mode.toStr() + "'";
}

}  // namespace

ChoiceReader::ChoiceReader(const cli::ChoiceOptions& options)
    : options_(options),
      fileName_(options.settingsFile.empty() ? TClassMultiElementEx_265B440::kFileName
                                             : options.settingsFile),
      settings_(4, 4) {
    // Fields 1..4 of the settings: receive, transmit, channel, duplex.
    settings_.onEvent(0).connect(input<&ChoiceReader::doFileRx>(*this));
    settings_.onEvent(1).connect(input<&ChoiceReader::doFileTx>(*this));
    settings_.onEvent(2).connect(input<&ChoiceReader::doFileOut>(*this));
    settings_.onEvent(3).connect(input<&ChoiceReader::doFileListen>(*this));
    settings_.build([this](THIMultiElement& c) {
        return std::make_unique<TClassMultiElementEx_265B440>(c, fileName_);
    });
    // Done at construction, so the given choices are in the cells before the first read and hold
    // even if the file cannot be read.
    cells_.setGiven(options_.rxMode, options_.txMode, options_.channel, options_.duplex);
}

void ChoiceReader::doFileRx(TData& value) {
    if (!options_.rxMode) cells_.doSetRxMode(value);
}
void ChoiceReader::doFileTx(TData& value) {
    if (!options_.txMode) cells_.doSetTxMode(value);
}
void ChoiceReader::doFileOut(TData& value) {
    if (!options_.channel) cells_.doSetChannel(value);
}
void ChoiceReader::doFileListen(TData& value) {
    if (!options_.duplex) cells_.doSetDuplex(value);
}

std::string ChoiceReader::read() {
    // Returns before the settings element runs, so no handler is called and the cells keep their
    // values.
    if (const auto problem = cli::settingsFileProblem(fileName_))
        return *problem + ": the choices stay " + describe();
    TData none;
    // The handlers run within this call, so describe below already sees the new values.
    settings_.doWork(none, 0);
    std::string given;
    // Collects the options that overrule the file: with a receive mode and a channel given, the
    // line ends in "(--rx, --out from the command line)".
    for (const auto& [option, name] : {std::pair{options_.rxMode.has_value(), "--rx"},
                                       {options_.txMode.has_value(), "--tx"},
                                       {options_.channel.has_value(), "--out"},
                                       {options_.duplex.has_value(), "--listen"}})
        if (option) given += std::string(given.empty() ? "" : ", ") + name;
    return "choices read from " + fileName_ + ": " + describe() +
           (given.empty() ? "" : " (" + given + " from the command line)");
}

std::string ChoiceReader::describe() const {
    TData rx, tx, out, listen;
    cells_.getRxMode(rx);
    cells_.getTxMode(tx);
    cells_.getChannel(out);
    cells_.getDuplexMode(listen);
    return "--rx " + modeText(rx) + " --tx " + modeText(tx) + " --out " +
           cli::outName(out.toInt()) + " --listen " + cli::listenName(listen.toInt());
}

}  // namespace kavo::headless
