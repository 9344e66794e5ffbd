// SPDX-License-Identifier: MIT
// tarvik-learn: names asked for, presses read through the one reading, the learner's checks,
// the remote saved.
#include "remotes/learn.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <span>
#include <stdexcept>
#include <thread>
#include <utility>

#include "capture/level.h"
#include "capture/live.h"
#include "portlines/port_text.h"
#include "reading/files.h"
#include "reading/port_source.h"
#include "reading/reading.h"
#include "remotes/learner.h"
#include "remotes/remote_file.h"

namespace remotes::learn {

namespace {

constexpr std::chrono::milliseconds kLiveWait{10};
constexpr std::int64_t kNsPerUs = 1'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;
// The line's levels kept for the press that is still open: far beyond any press's, the
// oldest let go when a line never makes one.
constexpr std::size_t kMostLevelsKept = std::size_t{1} << 20;

const std::string kProgram = "tarvik-learn: ";

options::Program makeProgram() {
    options::Program p;
    p.name = "tarvik-learn";
    p.synopsis = {"--save FILE SOURCE [OPTIONS] [KEY...]"};
    p.description =
        "Learns a remote control's keys: asks for each key by name, takes two presses of it\n"
        "that agree (a toggle flipped), and saves the remote in another IR tool's format.\n"
        "Without KEY names or --keys, each key's name is typed on standard input, and an\n"
        "empty line ends.\n";
    const options::Check aFormat = [](std::string_view value) {
        return formatNamed(value)
                   ? std::string()
                   : "unknown format \"" + std::string(value) + "\" (" + formatNames() + ")";
    };
    using options::Takes;
    p.options = {
        {"--save", "", Takes::Value, "FILE",
         "write the remote to FILE, whole or not at all (its format told by the extension)",
         nullptr, "the name of the remote file to write"},
        {"--to", "", Takes::Value, "FORMAT", "the format of the saved file", aFormat,
         "a format (" + formatNames() + ")"},
        {"--name", "", Takes::Value, "NAME", "the remote's name (else the saved file's name)",
         nullptr, "the remote's name"},
        {"--keys", "", Takes::Value, "FILE",
         "the key names from FILE, one a line (blank lines and lines from # left out)", nullptr,
         "the name of the list file"},
        options::demoOption("learn from the demo's virtual remote"),
        options::portOption("learn from the receiver on a serial port"),
        options::audioOption("learn from a receiver on a sound card's input"),
        // A kernel IR receiver (/dev/lircN) joins here as one more row once the programs
        // read it.
        {"--file", "", Takes::Value, "CAPTURE",
         "learn from a capture file or sound file, its presses in order", nullptr,
         "the name of the capture file"},
        options::channelOption("the capture file's line or the sound's channel"),
        options::secondsOption("stop listening after N seconds"),
        options::helpOption(),
        options::versionOption(),
    };
    p.notes =
        "SOURCE is one of --demo, --port COMn, --audio [DEVICE] and --file CAPTURE.\n"
        "Formats:\n";
    for (const FormatFacts& facts : formats()) {
        p.notes += "  " + std::string(facts.name) + std::string(12 - facts.name.size(), ' ') +
                   std::string(facts.title) + " (" + std::string(facts.extension) + ")\n";
    }
    p.notes +=
        "\n"
        "Exit status: 0 every key learned and saved, 1 some key not learned (the keys\n"
        "learned are saved) or none learned, 2 bad arguments, a source that does not open or\n"
        "fails, or a file that cannot be read or written.\n";
    return p;
}

std::string trimmed(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// A list file's names: one a line, blank lines and lines from # left out.
std::vector<std::string> namesOfList(const std::string& text) {
    std::vector<std::string> names;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string name = trimmed(text.substr(begin, end - begin));
        if (!name.empty() && name.front() != '#') {
            names.push_back(name);
        }
        begin = end + 1;
    }
    return names;
}

class StreamLines final : public TypedLines {
public:
    explicit StreamLines(std::istream& in) : state_(std::make_shared<State>()) {
        std::thread([state = state_, &in] {
            std::string line;
            while (std::getline(in, line)) {
                const std::lock_guard lock(state->mutex);
                state->lines.push_back(line);
                state->changed.notify_all();
            }
            const std::lock_guard lock(state->mutex);
            state->ended = true;
            state->changed.notify_all();
        }).detach();  // a read of standard input cannot be called off; the program's end ends it
    }

    std::optional<std::string> take(std::chrono::milliseconds wait) override {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, wait,
                                 [this] { return !state_->lines.empty() || state_->ended; });
        if (state_->lines.empty()) {
            return std::nullopt;
        }
        std::string line = std::move(state_->lines.front());
        state_->lines.pop_front();
        return line;
    }

    bool ended() override {
        const std::lock_guard lock(state_->mutex);
        return state_->ended && state_->lines.empty();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::string> lines;
        bool ended = false;
    };
    std::shared_ptr<State> state_;
};

// A press as the learner takes it: the search's press and the line's levels across it.
struct Pressed {
    protocols::KeyPress press;
    std::vector<capture::Level> levels;
};

// The presses of a file or of a live source, one at a time, through the one reading.
class Presses {
public:
    Presses(capture::LevelStream* stream, reading::LiveSource* live)
        : stream_(stream), live_(live), reading_({live == nullptr, true}) {}

    // The next press; nothing when none has come yet (a live source, after a short wait) or
    // the source has ended.
    std::optional<Pressed> next() {
        while (ready_.empty() && !ended_) {
            readBlock();
            if (live_ != nullptr) {
                break;
            }
        }
        if (ready_.empty()) {
            return std::nullopt;
        }
        Pressed pressed = std::move(ready_.front());
        ready_.pop_front();
        return pressed;
    }
    // While a name is typed: a live source is read on, and the presses that come are let go
    // (no key was asked for); a file waits.
    void passOver() {
        if (live_ == nullptr) {
            return;
        }
        if (!ended_) {
            readBlock();
        }
        ready_.clear();
    }
    bool ended() const { return ended_ && ready_.empty(); }
    void stop() {
        if (live_ != nullptr) {
            live_->stop();
        }
    }
    const reading::Summary& summary() const { return reading_.summary(); }

private:
    void readBlock() {
        const bool more = live_ != nullptr ? reading_.readBlock(*live_, block_, kLiveWait)
                                           : reading_.readBlock(*stream_, recorded_);
        ended_ = !more;
        std::vector<capture::Level> decoded = reading_.takeDecoded();
        kept_.insert(kept_.end(), decoded.begin(), decoded.end());
        for (protocols::KeyPress& press : reading_.takePresses()) {
            Pressed pressed;
            for (const capture::Level& level : kept_) {
                if (level.startNs + level.lengthNs > press.startNs && level.startNs < press.endNs) {
                    pressed.levels.push_back(level);
                }
            }
            const std::int64_t endNs = press.endNs;
            pressed.press = std::move(press);
            ready_.push_back(std::move(pressed));
            // The presses come in time order: the levels before this one's end are done with.
            std::erase_if(kept_, [endNs](const capture::Level& level) {
                return level.startNs + level.lengthNs <= endNs;
            });
        }
        if (kept_.size() > kMostLevelsKept) {
            kept_.erase(kept_.begin(), kept_.begin() + static_cast<std::ptrdiff_t>(
                                                           kept_.size() - kMostLevelsKept));
        }
    }

    capture::LevelStream* stream_;
    reading::LiveSource* live_;
    reading::Reading reading_;
    reading::LiveBlock block_;
    std::vector<capture::Level> recorded_;
    std::vector<capture::Level> kept_;
    std::deque<Pressed> ready_;
    bool ended_ = false;
};

// The learner's reply, and the prompt after it where the reply has not said it.
void say(const Io& io, const Learner& learner, const std::string& message) {
    const std::string prompt = learner.prompt();
    io.out << message << "\n";
    if (message.size() < prompt.size() ||
        message.compare(message.size() - prompt.size(), prompt.size(), prompt) != 0) {
        io.out << prompt << "\n";
    }
    io.out.flush();
}

enum class Ending { Learned, SourceEnded, Stopped };

Ending learnKeys(Learner& learner, Presses& presses, const Io& io) {
    io.out << learner.prompt() << "\n";
    io.out.flush();
    while (learner.step() != LearnStep::Done) {
        if (io.stopAsked.load()) {
            presses.stop();
            return Ending::Stopped;
        }
        if (learner.step() == LearnStep::Name) {
            presses.passOver();
            if (presses.ended()) {
                return Ending::SourceEnded;
            }
            std::optional<std::string> typed = io.typed->take(kLiveWait);
            if (!typed && !io.typed->ended()) {
                continue;
            }
            const LearnReply reply = learner.name(typed.value_or(""));
            say(io, learner, reply.message);
            continue;
        }
        const std::optional<Pressed> pressed = presses.next();
        if (!pressed) {
            if (presses.ended()) {
                return Ending::SourceEnded;
            }
            continue;
        }
        say(io, learner, learner.press(pressed->press, pressed->levels).message);
    }
    return Ending::Learned;
}

// Saves what was learned and says what was not. Returns the exit status.
int saveLearned(const Options& options, Learner& learner, Ending ending, bool failed,
                const Io& io) {
    const std::string unfinished = learner.step() == LearnStep::Press ? learner.keyName() : "";
    learner.finish();
    const Remote& remote = learner.remote();
    bool complete = ending == Ending::Learned;
    if (!unfinished.empty()) {
        io.err << kProgram << unfinished
               << " not learned: " << (ending == Ending::Stopped ? "stopped" : "the capture ended")
               << " first\n";
    }
    if (!options.names.empty() && remote.keys.size() < options.names.size()) {
        complete = false;
        io.err << kProgram << remote.keys.size() << " of " << options.names.size()
               << " keys learned\n";
    }
    if (remote.keys.empty()) {
        io.err << kProgram << "no key learned: " << options.save << " not written\n";
        return failed ? kExitFailed : kExitIncomplete;
    }
    const std::optional<std::size_t> dropped =
        saveRemote(remote, options.format, options.save, io.out, io.err, kProgram);
    if (!dropped) {
        return kExitFailed;
    }
    const std::size_t kept = remote.keys.size() - *dropped;
    io.err << kProgram << "saved " << kept << (kept == 1 ? " key" : " keys") << " to "
           << options.save << " as " << factsOf(options.format).title
           << (*dropped > 0 ? ", " + std::to_string(*dropped) + " dropped" : "") << "\n";
    if (failed) {
        return kExitFailed;
    }
    return complete && *dropped == 0 ? kExitLearned : kExitIncomplete;
}

std::optional<Learner> makeLearner(const Options& options, const Io& io) {
    if (options.names.empty() && io.typed == nullptr) {
        io.err << kProgram << "no key names given and none can be typed\n";
        return std::nullopt;
    }
    return Learner(options.remoteName, options.names);
}

}  // namespace

const options::Program& program() {
    static const options::Program theProgram = makeProgram();
    return theProgram;
}

ParsedArguments parseArguments(const std::vector<std::string>& arguments) {
    const options::ParseResult result = options::parse(program(), arguments);
    if (!result.parsed) {
        return {std::nullopt, result.error};
    }
    const options::Parsed& given = *result.parsed;
    Options options;
    const std::optional<std::string> save = given.value("--save");
    if (!save) {
        return {std::nullopt, "needs --save FILE, the remote file to write"};
    }
    options.save = *save;
    if (const std::optional<std::string> to = given.value("--to")) {
        options.format = *formatNamed(*to);
    } else if (const std::optional<Format> byName = formatOfPath(options.save)) {
        options.format = *byName;
    } else {
        return {std::nullopt, "cannot tell the format of \"" + options.save +
                                  "\": name it with --to (" + formatNames() + ")"};
    }
    options.remoteName =
        given.value("--name").value_or(std::filesystem::path(options.save).stem().string());

    int sources = 0;
    if (given.has("--demo")) {
        options.source = Source::Demo;
        ++sources;
    }
    if ((options.port = options::portOf(given))) {
        options.source = Source::Port;
        ++sources;
    }
    if (const std::optional<std::string> device = options::audioDeviceOf(given)) {
        options.source = Source::Audio;
        options.audioDevice = *device;
        ++sources;
    }
    if (const std::optional<std::string> file = given.value("--file")) {
        options.source = Source::File;
        options.captureFile = *file;
        ++sources;
    }
    if (sources != 1) {
        return {std::nullopt, std::string(sources == 0 ? "needs a source" : "needs one source") +
                                  ": --demo, --port COMn, --audio [DEVICE] or --file CAPTURE"};
    }
    options.channel = given.value("--channel").value_or("");
    options.seconds = options::secondsOf(given);
    if (options.seconds && options.source == Source::File) {
        return {std::nullopt, "--seconds is for a live source, not --file"};
    }

    options.names = given.operands();
    if (const std::optional<std::string> list = given.value("--keys")) {
        if (!options.names.empty()) {
            return {std::nullopt, "key names come from the command line or from --keys, not both"};
        }
        try {
            options.names = namesOfList(readFileText(*list));
        } catch (const std::exception& error) {
            return {std::nullopt, error.what()};
        }
        if (options.names.empty()) {
            return {std::nullopt, *list + ": no key names in it"};
        }
    }
    try {
        const Learner check(options.remoteName, options.names);
    } catch (const std::invalid_argument& error) {
        return {std::nullopt, error.what()};
    }
    return {options, ""};
}

std::unique_ptr<TypedLines> linesOf(std::istream& in) {
    return std::make_unique<StreamLines>(in);
}

int learnFromFile(const Options& options, const Io& io) {
    std::optional<Learner> learner = makeLearner(options, io);
    if (!learner) {
        return kExitFailed;
    }
    std::unique_ptr<capture::LevelStream> stream;
    try {
        reading::FileOptions fileOptions;
        fileOptions.channel = options.channel;
        fileOptions.stop = &io.stopAsked;
        stream = reading::openAnyFile(options.captureFile, fileOptions);
    } catch (const std::exception& error) {
        io.err << kProgram << error.what() << "\n";
        return kExitFailed;
    }
    io.err << kProgram << "learning from " << options.captureFile << "\n";
    Presses presses(stream.get(), nullptr);
    Ending ending = Ending::SourceEnded;
    bool failed = false;
    try {
        ending = learnKeys(*learner, presses, io);
    } catch (const std::exception& error) {
        io.err << kProgram << options.captureFile << ": " << error.what() << "\n";
        failed = true;
    }
    return saveLearned(options, *learner, ending, failed, io);
}

std::unique_ptr<reading::LiveSource> openPort(const Options& options,
                                              std::shared_ptr<portlines::Port> port, const Io& io) {
    // The demo's receiver stands behind COM1, as in the window.
    const int number = options.port ? options.port->number : 1;
    const std::string text = options.port ? options.port->text : portlines::windowPortText(1);
    capture::LiveOptions live;
    live.info =
        capture::CaptureInfo{options.source == Source::Demo ? "demo" : "port", text, kNsPerUs};
    if (options.seconds) {
        live.limits.maxNs = static_cast<std::int64_t>(*options.seconds) * kNsPerSecond;
    }
    try {
        return std::make_unique<reading::PortSource>(std::move(port), text, live);
    } catch (const reading::PortNotOpened&) {
        io.err << kProgram << portlines::portName(number) << " not available\n";
        return nullptr;
    }
}

int learnLive(const Options& options, reading::LiveSource& source, const std::string& what,
              const Io& io) {
    std::optional<Learner> learner = makeLearner(options, io);
    if (!learner) {
        return kExitFailed;
    }
    io.err << kProgram << "listening to " << what
           << (options.seconds ? " for " + std::to_string(*options.seconds) + " s" : "")
           << " (Ctrl-C ends, saving the keys learned)\n";
    Presses presses(nullptr, &source);
    const Ending ending = learnKeys(*learner, presses, io);
    const std::string failure = presses.summary().failure;
    if (!failure.empty()) {
        io.err << kProgram << what << ": " << failure << "\n";
    }
    return saveLearned(options, *learner, ending, !failure.empty(), io);
}

}  // namespace remotes::learn
