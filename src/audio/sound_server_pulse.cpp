// SPDX-License-Identifier: MIT
// The sound server's sources or sinks through libpulse: one connection, the server's
// information (its default source and sink) and the list of one direction, each answered through
// the main loop, which runs here until both are in or a second has passed.
#include <pulse/pulseaudio.h>

#include <chrono>
#include <memory>

#include "audio/sound_server.h"

namespace audio {

namespace {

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
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextEnd {
    void operator()(pa_context* context) const {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

// Runs the loop until `done` holds or the time is up; false when the time ran out or the
// connection failed.
template <typename Done>
bool runUntil(pa_mainloop* loop, pa_context* context,
              std::chrono::steady_clock::time_point deadline, Done done) {
    while (!done()) {
        const pa_context_state_t state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED ||
            std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        if (pa_mainloop_prepare(loop, kPollUs) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<ServerDevices> soundServerDevices(ServerDirection direction) {
    const std::unique_ptr<pa_mainloop, LoopFree> loop(pa_mainloop_new());
    if (!loop) {
        return std::nullopt;
    }
    const std::unique_ptr<pa_context, ContextEnd> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), "Tarvik"));
    if (!context ||
        pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kAnswerTime;
    if (!runUntil(loop.get(), context.get(), deadline,
                  [&] { return pa_context_get_state(context.get()) == PA_CONTEXT_READY; })) {
        return std::nullopt;
    }
    Query query{direction, {}, false, false};
    pa_operation* info = pa_context_get_server_info(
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
            ? pa_context_get_source_info_list(
                  context.get(),
                  [](pa_context*, const pa_source_info* source, int last, void* data) {
                      // A monitor of an output is no input of a receiver.
                      if (source != nullptr && source->monitor_of_sink != PA_INVALID_INDEX) {
                          return;
                      }
                      take(source, last, *static_cast<Query*>(data));
                  },
                  &query)
            : pa_context_get_sink_info_list(
                  context.get(),
                  [](pa_context*, const pa_sink_info* sink, int last, void* data) {
                      take(sink, last, *static_cast<Query*>(data));
                  },
                  &query);
    const bool answered = info != nullptr && list != nullptr &&
                          runUntil(loop.get(), context.get(), deadline,
                                   [&] { return query.haveInfo && query.haveList; });
    for (pa_operation* operation : {info, list}) {
        if (operation != nullptr) {
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
    }
    if (!answered) {
        return std::nullopt;
    }
    return query.found;
}

}  // namespace audio
