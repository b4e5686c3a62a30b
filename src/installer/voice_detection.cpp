#include "installer/voice_detection.h"

// Placeholder until the voice-chat detection lands.
namespace kestrove {
InstallStatus detect_teamspeak() { return {}; }
InstallStatus detect_saltychat() { return {}; }
}  // namespace kestrove
