// The one-button voice-chat install: TeamSpeak 3 client, SaltyChat plugin,
// TeamSpeak 3 settings, with the Overwolf watcher running beside it.
#pragma once

#include <expected>
#include <string>

#include "records/config.h"
#include "installer/progress_sink.h"

namespace kestrove {

// The whole install, run on its own worker thread; whatever happens, the
// watcher is stopped before it returns its one result.
[[nodiscard]] std::expected<void, std::string> run_voice_chat_install(SharedConfig config,
                                                                      const ProgressSink& progress);

}  // namespace kestrove
