// The one-button voice-chat install: TeamSpeak 3 client, SaltyChat plugin,
// TeamSpeak 3 settings, with the Overwolf watcher running beside it.
#pragma once

#include "records/config.h"
#include "window/ui_bridge.h"

namespace kestrove {

// Thread body; posts exactly one voice-install result.
void run_voice_chat_install(SharedConfig config, ProgressSink progress);

}  // namespace kestrove
