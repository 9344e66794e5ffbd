// SPDX-License-Identifier: MIT
// tarvik-learn apart from its main: its arguments, the key names asked for (given, from a
// list file or typed), each key's presses read from a live source or a capture file through
// the one reading, checked by the learner, and the remote saved through the one writer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "options/common.h"
#include "options/parser.h"
#include "portlines/port.h"
#include "reading/live_source.h"
#include "remotes/formats.h"

namespace remotes::learn {

inline constexpr int kExitLearned = 0;     // every key asked for learned, and saved
inline constexpr int kExitIncomplete = 1;  // what was learned saved, but a key was left out
                                           // (the source ended, a stop, a key the format
                                           // cannot hold), or nothing learned and nothing saved
inline constexpr int kExitFailed = 2;      // bad arguments, a source that does not open or
                                           // fails, a file that cannot be read or written

enum class Source { Demo, Port, Audio, File };

struct Options {
    std::vector<std::string> names;  // in order; empty: typed on standard input
    std::string save;
    Format format = Format::Flipper;
    std::string remoteName;  // the save file's name without its extension unless --name
    Source source = Source::File;
    std::optional<options::PortChoice> port;
    std::string audioDevice;  // empty: the system's default
    std::string captureFile;
    std::string channel;
    std::optional<std::int32_t> seconds;
};

struct ParsedArguments {
    std::optional<Options> options;
    std::string error;
};

// The program's command line as rows; --help and --version are answered from it first.
const options::Program& program();
// The arguments other than --help and --version, checked; the list file of --keys read.
ParsedArguments parseArguments(const std::vector<std::string>& arguments);

// Lines typed by the user, taken without blocking the learning: a live source goes on
// meanwhile.
class TypedLines {
public:
    virtual ~TypedLines() = default;
    // The next line, waiting up to `wait` for one; nothing when none came in that time or
    // the input has ended.
    virtual std::optional<std::string> take(std::chrono::milliseconds wait) = 0;
    // Every line has been taken and no more will come.
    virtual bool ended() = 0;
};
// The lines of a stream, read on a thread of their own that may outlive the returned object
// while it waits for a line (the stream must live as long as the program: standard input).
std::unique_ptr<TypedLines> linesOf(std::istream& in);

// Where the program talks: the prompts and replies on `out`, its errors on `err`; `typed`
// is asked for names when options.names is empty; a stop ends the learning.
struct Io {
    std::ostream& out;
    std::ostream& err;
    TypedLines* typed;
    const std::atomic<bool>& stopAsked;
};

// Learns from options.captureFile, read as any capture file is.
int learnFromFile(const Options& options, const Io& io);

// Opens the port as the window does (--port's text, or COM1's for the demo) and powers the
// receiver; nothing, with the reason on io.err, when it does not open.
std::unique_ptr<reading::LiveSource> openPort(const Options& options,
                                              std::shared_ptr<portlines::Port> port, const Io& io);

// Learns from a live source, which the caller has opened (a port, the demo, a sound card)
// and closes; `what` names it in messages ("the demo on COM1").
int learnLive(const Options& options, reading::LiveSource& source, const std::string& what,
              const Io& io);

}  // namespace remotes::learn
