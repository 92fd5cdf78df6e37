// The parts of kavo-headless that need no sound server: its command line, the
// choices read with the window's settings element and read again, where it plays
// (with the scripted sound library), the status line's words and the main loop.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "headless/choice_reader.h"
#include "headless/command_line.h"
#include "headless/live_playback.h"
#include "headless/main_loop.h"
#include "headless/service_report.h"
#include "support/deadline.h"
#include "support/fake_sound_library.h"
#include "support/temp_folder.h"

namespace kavo::headless {
namespace {

// The link dispatch on while the object lives.
struct DispatchOn {
    // The destructor turns dispatch off outright instead of putting back an earlier state, so of
    // two overlapping objects the first to end switches it off for both.
    DispatchOn() { link_dispatch::set(true); }
    ~DispatchOn() { link_dispatch::set(false); }
};

std::variant<CommandLine, UsageError> parse(std::vector<std::string_view> args) {
    return parseCommandLine(args);
}

TEST(HeadlessCommandLine, WrongLinesAreRefusedWithOneLine) {
    struct Case {
        std::vector<std::string_view> args;
        const char* message;
    };
    // Each message is looked for as a part of the error's text. A last "--device" lacks its value,
    // while "--device=" has an empty one: that is refused for the device, though the next test
    // shows --input, --playback and --record accepting it.
    const Case cases[] = {
        {{}, "missing --device"},
        {{"--rx", "28.5l"}, "missing --device"},
        {{"--device", "x", "--bogus"}, "unknown option '--bogus'"},
        {{"--device"}, "option '--device' needs a value"},
        {{"--device="}, "option '--device' needs a device's name"},
        {{"--device", "x", "--input"}, "option '--input' needs a value"},
        {{"--device", "x", "--record"}, "option '--record' needs a value"},
        {{"--device", "x", "--quiet=1"}, "option '--quiet' takes no value"},
        {{"--device", "x", "--rx", "28.5x"}, "invalid mode '28.5x' for --rx"},
        {{"--device", "x", "--listen", "Q"}, "invalid choice 'Q' for --listen: R, T or S"},
        {{"--device", "x", "extra"}, "extra operand 'extra'"},
        {{"--help=yes"}, "option '--help' takes no value"},
    };
    for (const Case& c : cases) {
        // Kept in a variable because get_if returns a pointer into it.
        const auto parsed = parse(c.args);
        const auto* error = std::get_if<UsageError>(&parsed);
        ASSERT_NE(error, nullptr) << c.message;
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
        EXPECT_EQ(error->message.find('\n'), std::string::npos);
    }
}

TEST(HeadlessCommandLine, OptionsAsKavoTranslateMeansThem) {
    const auto parsed =
        parse({"--device=Monitor of kavo_in", "--input", "Line in", "--playback", "kavo_out",
               "--rx", "28.5l", "--tx=9", "--out", "l", "--listen", "T", "--settings", "other.ini",
               "--record=qso", "--window-translator", "--allow-96k", "--quiet", "--force"});
    const auto* line = std::get_if<CommandLine>(&parsed);
    ASSERT_NE(line, nullptr);
    const Options& o = line->options;
    EXPECT_EQ(line->action, Action::Run);
    EXPECT_EQ(o.device, "Monitor of kavo_in");
    EXPECT_EQ(o.input, "Line in");
    EXPECT_EQ(o.playback, "kavo_out");
    EXPECT_EQ(o.record, "qso");
    // A mode may be given by its text or its number: "28.5l" becomes 3, "9" stays 9.
    EXPECT_EQ(o.choices.rxMode, 3);
    EXPECT_EQ(o.choices.txMode, 9);
    EXPECT_EQ(o.choices.channel, 1);
    // --listen T becomes 2; R is 1, as the settings file tests below show.
    EXPECT_EQ(o.choices.duplex, 2);
    EXPECT_EQ(o.choices.settingsFile, "other.ini");
    EXPECT_TRUE(o.windowTranslator && o.allow96k && o.quiet && o.force);

    // A service's unset variables: the default input and output, no recording.
    const auto unset = parse({"--device=x", "--input=", "--playback=", "--record="});
    ASSERT_TRUE(std::holds_alternative<CommandLine>(unset));
    const Options& d = std::get<CommandLine>(unset).options;
    EXPECT_TRUE(d.input.empty() && d.playback.empty() && d.record.empty());

    // --help and --version need no device and win over the rest.
    for (const auto& [arg, action] :
         {std::pair{"--help", Action::Help}, {"--version", Action::Version}}) {
        const auto asked = parse({"--rx", "1", arg, "--device", "x"});
        ASSERT_TRUE(std::holds_alternative<CommandLine>(asked)) << arg;
        EXPECT_EQ(std::get<CommandLine>(asked).action, action);
    }
}

class ChoiceFiles : public ::testing::Test {
  protected:
    // Opening the stream truncates the file, so a second call replaces the settings. The temporary
    // stream closes at the end of the statement, so the text is written out before a reader opens
    // the file; binary mode keeps the "\r\n" as given.
    void write(const std::string& text) {
        std::ofstream(folder_.path() / "KAVO.ini", std::ios::binary) << text;
    }
    cli::ChoiceOptions options(std::optional<std::int32_t> tx = std::nullopt) {
        cli::ChoiceOptions o;
        o.settingsFile = (folder_.path() / "KAVO.ini").string();
        o.txMode = tx;
        return o;
    }
    // The getters hand their value out through a TData argument; passing the getter as a member
    // pointer lets one helper read each of the four cells as a number.
    static std::int32_t read(void (SelectorCells::*get)(TData&) const, const SelectorCells& cells) {
        TData v;
        (cells.*get)(v);
        return v.toInt();
    }

    test::TempFolder folder_;
    // A fixture member, so dispatch is on before a test body makes its reader and goes off only
    // after that reader is destroyed.
    DispatchOn dispatch_;
};

TEST_F(ChoiceFiles, TheFileIsReadAgainAndTheCommandLineWinsEachTime) {
    // The fields are rx, tx, out and listen in that order: 2 is 28.5u, 3 is 28.5l, 1 is L and 2 is
    // T. The command line's 9, which is 20.0l, must replace the 3.
    write("2;3;1;2\r\n");
    ChoiceReader reader(options(9));
    const std::string first = reader.read();
    EXPECT_NE(first.find("--rx 28.5u --tx 20.0l --out L --listen T (--tx from the command line)"),
              std::string::npos)
        << first;
    // The tx field changes as well, from 3 to 5, so a reload that let the file win would show up
    // as 5 instead of 9.
    write("4;5;0;1\r\n");
    reader.read();
    const SelectorCells& cells = reader.cells();
    EXPECT_EQ(read(&SelectorCells::getRxMode, cells), 4);
    EXPECT_EQ(read(&SelectorCells::getTxMode, cells), 9);
    EXPECT_EQ(read(&SelectorCells::getChannel, cells), 0);
    EXPECT_EQ(read(&SelectorCells::getDuplexMode, cells), 1);
    EXPECT_EQ(reader.describe(), "--rx 31.25u --tx 20.0l --out R --listen R");
}

TEST_F(ChoiceFiles, AFileThatCannotBeReadKeepsTheChoicesInForce) {
    write("2;3;1;2\r\n");
    ChoiceReader reader(options());
    // This first read must succeed: it puts in force the choices that the two failing reads below
    // have to leave alone.
    reader.read();
    std::filesystem::remove(folder_.path() / "KAVO.ini");
    const std::string gone = reader.read();
    EXPECT_NE(gone.find("KAVO.ini: No such file or directory: the choices stay --rx 28.5u "
                        "--tx 28.5l --out L --listen T"),
              std::string::npos)
        << gone;
    // A folder by that name: unreadable also for root.
    std::filesystem::create_directory(folder_.path() / "KAVO.ini");
    EXPECT_NE(reader.read().find("not a settings file"), std::string::npos);
    EXPECT_EQ(reader.describe(), "--rx 28.5u --tx 28.5l --out L --listen T");
}

// The processor reads the cells on the capture thread while a reload sets them: a
// choice the command line gives is never, not even for a moment, the file's.
TEST_F(ChoiceFiles, AReloadNeverShowsTheFilesValueOfAChoiceTheCommandLineGives) {
    // The file's tx is 5 and the command line's is 9; they must differ, or the capture thread
    // could not tell whose value it saw.
    write("0;5;0;0\r\n");
    ChoiceReader reader(options(9));
    // One read is finished before the thread starts, so whatever the cells held before it cannot
    // be counted as a wrong value.
    reader.read();
    std::atomic<bool> done{false};
    std::atomic<int> other{0};
    std::thread capture([&] {
        while (!done.load()) {
            TData tx;
            reader.cells().getTxMode(tx);
            // Only counted here and checked after the join. Each of the 200 reloads gives this
            // loop another chance to catch a passing 5.
            if (tx.toInt() != 9) other.fetch_add(1);
        }
    });
    for (int i = 0; i < 200; ++i) reader.read();
    done.store(true);
    capture.join();
    EXPECT_EQ(other.load(), 0);
}

class Outputs : public ::testing::Test {
  protected:
    Outputs() {
        sound.outputs = {
            {"Speakers", "alsa_output.speakers", sound::kDeviceEnabled | sound::kDeviceDefault},
            {"Radio", "alsa_output.radio", sound::kDeviceEnabled}};
    }
    // The part, with its stream handle 0x100 while a stream is made; every line kept.
    std::unique_ptr<LivePlayback> part(const std::string& wanted) {
        auto p = std::make_unique<LivePlayback>(sound, wanted);
        // The part gets the handle while it is still 0; the 0x100 that doCreate stores later is
        // the value the tests find in StreamFree. Parts made in the same test share this handle.
        p->setStream(handle);
        p->onCreate.connect(input<&Outputs::doCreate>(*this));
        p->onLine.connect(input<&Outputs::doLine>(*this));
        return p;
    }
    // Plays the stream's maker: the mark goes into the library's own log, so playing() can show
    // the creation in its place among the SetOutput and StreamFree calls.
    void doCreate(TData&) {
        sound.mark("Create");
        handle.store(0x100);
    }
    void doLine(TData& v) { lines.push_back(v.toStr()); }
    // The outputs chosen and the streams made and freed, in order.
    std::vector<std::string> playing() const {
        std::vector<std::string> seen;
        for (const std::string& l : sound.log())
            if (l.starts_with("SetOutput") || l == "Create" || l.starts_with("StreamFree"))
                seen.push_back(l);
        return seen;
    }

    test::FakeSoundLibrary sound;
    std::atomic<sound::Handle> handle{0};
    std::vector<std::string> lines;
    DispatchOn dispatch_;
};

TEST_F(Outputs, TheNamedOutputWhenListedTheDefaultUntilItComesBack) {
    const auto playback = part("Radio");
    TData none;
    playback->doPlace(none);
    // "Radio" is the output's description; the library is given the server name found for it.
    EXPECT_EQ(playing(), (std::vector<std::string>{"SetOutput(alsa_output.radio)", "Create"}));
    sound.clearLog();

    // Gone: told by the outputs' change, then by the stream's loss, which is old news.
    sound.outputs.pop_back();
    playback->doOutputsChanged(none);
    TData lost("Radio");
    playback->doLost(lost);
    // One move only, although the loss was told twice: the old stream is freed before the output
    // is changed, and the empty name in SetOutput() selects the default output.
    EXPECT_EQ(playing(), (std::vector<std::string>{"StreamFree(0x100)", "SetOutput()", "Create"}));
    sound.clearLog();
    playback->doOutputsChanged(none);
    EXPECT_TRUE(playing().empty()) << "still gone: nothing to do";

    sound.outputs.push_back({"Radio", "alsa_output.radio", sound::kDeviceEnabled});
    playback->doOutputsChanged(none);
    EXPECT_EQ(playing(), (std::vector<std::string>{"StreamFree(0x100)",
                                                   "SetOutput(alsa_output.radio)", "Create"}));
    // One line each for the first placing, the loss and the return. The late doLost and the change
    // that found Radio still gone add none.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1],
              "the output \"Radio\" is gone: playing on the default output \"Speakers\" "
              "until it is back");
    EXPECT_EQ(lines[2], "the output \"Radio\" is back: playing on it again");
}

TEST_F(Outputs, NotListedAtTheStartOrRefusedIsTheDefaultOutput) {
    const auto missing = part("alsa_output.usb");
    TData none;
    missing->doPlace(none);
    EXPECT_EQ(playing(), (std::vector<std::string>{"SetOutput()", "Create"}));
    EXPECT_EQ(lines.back(),
              "the output \"alsa_output.usb\" is not listed: playing on the default "
              "output \"Speakers\" until it is");
    sound.clearLog();

    // Listed, but the stream cannot be made there.
    const auto refused = part("alsa_output.radio");
    // The handle still holds the 0x100 of the part above, which is why the expected calls begin
    // with StreamFree.
    refused->doPlace(none);
    // A failed creation leaves no stream. With the handle at 0 the retry on the default output has
    // nothing to free, so no second StreamFree is expected.
    handle.store(0);
    refused->doCreateFailed(none);
    EXPECT_EQ(playing(),
              (std::vector<std::string>{"StreamFree(0x100)", "SetOutput(alsa_output.radio)",
                                        "Create", "SetOutput()", "Create"}));
}

TEST_F(Outputs, ADescriptionTwoOutputsShareChoosesNone) {
    // Same description as the second output, different server name: only the server name can tell
    // them apart.
    sound.outputs.push_back({"Radio", "alsa_output.radio2", sound::kDeviceEnabled});
    const auto playback = part("Radio");
    std::vector<std::string> errors;
    struct Keep {
        std::vector<std::string>* into;
        void doError(TData& v) { into->push_back(v.toStr()); }
    } keep{&errors};
    playback->onUsageError.connect(input<&Keep::doError>(keep));
    TData none;
    playback->doPlace(none);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "\"Radio\" is the description of several outputs; name one by its "
              "server name: alsa_output.radio, alsa_output.radio2");
    // An ambiguous name does not fall back to the default output as a missing one does: no output
    // is set and no stream is made.
    EXPECT_TRUE(playing().empty());
}

TEST(StatusLine, PeaksWithTheMetersRangeWords) {
    // The values sit on both sides of each limit: 21900 is the last yellow and 21901 the first
    // green, 31000 the last green and 31001 the first red.
    EXPECT_EQ(levelsText(0, 21900), "T 0 yellow   R 21900 yellow");
    EXPECT_EQ(levelsText(21901, 31000), "T 21901 green   R 31000 green");
    EXPECT_EQ(levelsText(31001, 32768), "T 31001 red   R 32768 red");
}

TEST(MainLoop, RunsPostedTasksInOrderAndReactsToItsSignals) {
    MainLoop loop;
    std::vector<int> seen;
    // Watched before the other thread starts, because the default action of both signals ends the
    // process. The vector has no lock: it relies on tasks and signal reactions running inside
    // loop.run().
    loop.watchSignals({SIGUSR1, SIGUSR2}, [&](int signal) {
        seen.push_back(signal);
        if (signal == SIGUSR2) loop.quit();
    });
    std::thread other([&] {
        // These posts may come before loop.run() begins and must still be kept in order. The
        // numbers are negative so that they cannot be mistaken for signal numbers.
        for (int i = 1; i <= 3; ++i) loop.post([&seen, i] { seen.push_back(-i); });
        // Raised from inside a task, so the signal comes after the three numbers and on the thread
        // that runs the loop; raise() signals its calling thread.
        loop.post([] { ::raise(SIGUSR1); });
        loop.post([] { ::raise(SIGUSR2); });
    });
    // Without the quit that SIGUSR2 brings, loop.run() would not return, so the watchdog has to be
    // in place before it.
    test::Watchdog watchdog("the main loop's end");
    loop.run();
    other.join();
    EXPECT_EQ(seen, (std::vector<int>{-1, -2, -3, SIGUSR1, SIGUSR2}));
}

}  // namespace
}  // namespace kavo::headless
