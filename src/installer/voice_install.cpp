#include "installer/voice_install.h"

// TEMPORARY placeholder so the window handlers link until the voice-chat
// install lands; it reports nothing.
namespace kestrove {
void run_voice_chat_install(SharedConfig, ProgressSink) {}
}  // namespace kestrove
