#include "translate/translation_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/settings_file.h"
#include "translate/audio_input.h"
#include "translate/audio_output.h"
#include "translate/failure.h"
#include "translate/frame_aligner.h"
#include "translate/output_target.h"
#include "translate/progress_line.h"
#include "translate/sample_bytes.h"
#include "translate/translation_scheme.h"

namespace kavo::translate {

namespace {

// A settings file named on the command line must be there and readable; what it
// holds is read by the settings element's own rules.
void checkSettingsFile(const std::string& name) {
    if (auto problem = cli::settingsFileProblem(name)) throw Failure{std::move(*problem)};
}

void translate(const TranslateOptions& options) {
    if (options.output != "-" &&
        !outputFormat(options.output, options.input == "-" ? kRawFormat : SF_FORMAT_WAV))
        throw Failure{options.output +
                          ": no output type for this extension (known: " + outputExtensions() + ")",
                      kExitUsage};
    if (!options.settingsFile.empty()) checkSettingsFile(options.settingsFile);

    const std::unique_ptr<AudioInput> input = openInput(options.input);
    const auto format = outputFormat(options.output, input->format());
    OutputTarget target(options.output, options.force, input->identity());
    const std::unique_ptr<AudioOutput> output =
        openOutput(target.fd(), options.output, format.value_or(kRawFormat));

    TranslationScheme scheme(Choices{options.settingsFile, options.rxMode, options.txMode,
                                     options.channel, options.duplex, options.clean});
    FrameAligner aligner(scheme);
    ProgressLine progress(STDERR_FILENO, !options.quiet, input->frames());
    // A failure from here on leaves a drawn line, which its message must not continue:
    // the line ends here, while the progress line still exists.
    try {
        std::vector<std::uint8_t> buffer(FrameAligner::kMaxPushFrames * kFrameBytes);
        for (;;) {
            const std::size_t frames = input->read(buffer);
            if (frames == 0) break;
            output->write(aligner.push(std::span(buffer.data(), frames * kFrameBytes)));
            progress.update(aligner.framesIn());
        }
        output->write(aligner.finish());
        output->close();
        target.commit();
    } catch (const Failure&) {
        progress.breakLine();
        throw;
    }
    progress.finish(aligner.framesOut());
    // What there was is translated; the user hears of the rest once the output is in
    // place.
    if (const auto shortfall = input->shortfall())
        std::fprintf(stderr, "kavo-translate: %s\n", shortfall->c_str());
}

}  // namespace

int runTranslation(const TranslateOptions& options) {
    try {
        translate(options);
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "kavo-translate: %s\n", failure.message.c_str());
        if (failure.status == kExitUsage) std::fprintf(stderr, "%s\n", kUsageHint.c_str());
        return failure.status;
    }
}

}  // namespace kavo::translate
