// SPDX-License-Identifier: MIT
// The sound server's sources or sinks through libpulse: one connection, the server's
// information (its default source and sink) and the list of one direction, each answered
// through the main loop, which runs here until both are in or a second has passed. libpulse
// is loaded by the system's loader when the server is first asked, not at every program's
// start: with the 16 libraries it needs it costs some 2 ms of each start, and most runs (a
// file decoded, the scope opened on one) never ask.
#include <dlfcn.h>
#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "audio/loaded_library.h"
#include "audio/sound_server.h"

namespace audio {

namespace {

constexpr const char* kPulseLibrary = "libpulse.so.0";  // the library's ABI, as Debian ships it

// The functions of libpulse used here, found in the library once it is loaded.
struct Pulse {
    decltype(&pa_mainloop_new) mainloopNew = nullptr;
    decltype(&pa_mainloop_free) mainloopFree = nullptr;
    decltype(&pa_mainloop_get_api) mainloopGetApi = nullptr;
    decltype(&pa_mainloop_prepare) mainloopPrepare = nullptr;
    decltype(&pa_mainloop_poll) mainloopPoll = nullptr;
    decltype(&pa_mainloop_dispatch) mainloopDispatch = nullptr;
    decltype(&pa_context_new) contextNew = nullptr;
    decltype(&pa_context_connect) contextConnect = nullptr;
    decltype(&pa_context_disconnect) contextDisconnect = nullptr;
    decltype(&pa_context_unref) contextUnref = nullptr;
    decltype(&pa_context_get_state) contextGetState = nullptr;
    decltype(&pa_context_get_server_info) contextGetServerInfo = nullptr;
    decltype(&pa_context_get_source_info_list) contextGetSourceInfoList = nullptr;
    decltype(&pa_context_get_sink_info_list) contextGetSinkInfoList = nullptr;
    decltype(&pa_operation_cancel) operationCancel = nullptr;
    decltype(&pa_operation_unref) operationUnref = nullptr;
};

// libpulse, loaded at the first call and kept; nothing when the system has none (a server
// then cannot be asked, as when none answers).
const Pulse* pulse() {
    static const std::optional<Pulse> loaded = []() -> std::optional<Pulse> {
        std::string why;  // nothing to tell: the list leaves the server's sources out
        void* library = loadLibrary(kPulseLibrary, why);
        if (library == nullptr) {
            return std::nullopt;
        }
        Pulse p;
        if (found(library, "pa_mainloop_new", p.mainloopNew) &&
            found(library, "pa_mainloop_free", p.mainloopFree) &&
            found(library, "pa_mainloop_get_api", p.mainloopGetApi) &&
            found(library, "pa_mainloop_prepare", p.mainloopPrepare) &&
            found(library, "pa_mainloop_poll", p.mainloopPoll) &&
            found(library, "pa_mainloop_dispatch", p.mainloopDispatch) &&
            found(library, "pa_context_new", p.contextNew) &&
            found(library, "pa_context_connect", p.contextConnect) &&
            found(library, "pa_context_disconnect", p.contextDisconnect) &&
            found(library, "pa_context_unref", p.contextUnref) &&
            found(library, "pa_context_get_state", p.contextGetState) &&
            found(library, "pa_context_get_server_info", p.contextGetServerInfo) &&
            found(library, "pa_context_get_source_info_list", p.contextGetSourceInfoList) &&
            found(library, "pa_context_get_sink_info_list", p.contextGetSinkInfoList) &&
            found(library, "pa_operation_cancel", p.operationCancel) &&
            found(library, "pa_operation_unref", p.operationUnref)) {
            return p;  // kept loaded to the program's end
        }
        dlclose(library);
        return std::nullopt;
    }();
    return loaded ? &*loaded : nullptr;
}

constexpr std::chrono::milliseconds kAnswerTime{1'000};
constexpr int kPollUs = 50'000;  // the main loop's longest wait between looks at the clock

struct Query {
    ServerDirection direction;
    ServerDevices found;
    bool haveInfo = false;
    bool haveList = false;
};

// One entry of either list into the query; the list's end marks it complete.
template <typename Info>
void take(const Info* info, int last, Query& q) {
    if (last != 0) {
        q.haveList = true;
        return;
    }
    if (info != nullptr) {
        q.found.devices.push_back(
            {info->name, info->description != nullptr ? info->description : ""});
    }
}

struct LoopFree {
    const Pulse* pa;
    void operator()(pa_mainloop* loop) const { pa->mainloopFree(loop); }
};
struct ContextEnd {
    const Pulse* pa;
    void operator()(pa_context* context) const {
        pa->contextDisconnect(context);
        pa->contextUnref(context);
    }
};

// Runs the loop until `done` holds or the time is up; false when the time ran out or the
// connection failed.
template <typename Done>
bool runUntil(const Pulse& pa, pa_mainloop* loop, pa_context* context,
              std::chrono::steady_clock::time_point deadline, Done done) {
    while (!done()) {
        const pa_context_state_t state = pa.contextGetState(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        if (pa.mainloopPrepare(loop, kPollUs) < 0 || pa.mainloopPoll(loop) < 0 ||
            pa.mainloopDispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<ServerDevices> soundServerDevices(ServerDirection direction) {
    const Pulse* pa = pulse();
    if (pa == nullptr) {
        return std::nullopt;
    }
    const std::unique_ptr<pa_mainloop, LoopFree> loop(pa->mainloopNew(), LoopFree{pa});
    if (!loop) {
        return std::nullopt;
    }
    const std::unique_ptr<pa_context, ContextEnd> context(
        pa->contextNew(pa->mainloopGetApi(loop.get()), "Tarvik"), ContextEnd{pa});
    if (!context ||
        pa->contextConnect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    if (!runUntil(*pa, loop.get(), context.get(), deadline,
                  [&] { return pa->contextGetState(context.get()) == PA_CONTEXT_READY; })) {
        return std::nullopt;
    }
    Query query{direction, {}, false, false};
    pa_operation* info = pa->contextGetServerInfo(
        context.get(),
        [](pa_context*, const pa_server_info* server, void* data) {
            auto& q = *static_cast<Query*>(data);
            const char* name = server == nullptr ? nullptr
                               : q.direction == ServerDirection::Sources
                                   ? server->default_source_name
                                   : server->default_sink_name;
            if (name != nullptr) {
                q.found.defaultDevice = name;
            }
            q.haveInfo = true;
        },
        &query);
    pa_operation* list =
        direction == ServerDirection::Sources
            ? pa->contextGetSourceInfoList(
                  context.get(),
                  [](pa_context*, const pa_source_info* source, int last, void* data) {
                      // A monitor of an output is no input of a receiver.
                      if (source != nullptr && source->monitor_of_sink != PA_INVALID_INDEX) {
                          return;
                      }
                      take(source, last, *static_cast<Query*>(data));
                  },
                  &query)
            : pa->contextGetSinkInfoList(
                  context.get(),
                  [](pa_context*, const pa_sink_info* sink, int last, void* data) {
                      take(sink, last, *static_cast<Query*>(data));
                  },
                  &query);
    const bool answered = info != nullptr && list != nullptr &&
                          runUntil(*pa, loop.get(), context.get(), deadline,
                                   [&] { return query.haveInfo && query.haveList; });
    for (pa_operation* operation : {info, list}) {
        if (operation != nullptr) {
            pa->operationCancel(operation);
            pa->operationUnref(operation);
        }
    }
    if (!answered) {
        return std::nullopt;
    }
    return query.found;
}

}  // namespace audio
