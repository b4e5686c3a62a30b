// The one way the launcher's process ends, whatever ends it.
#pragma once

#include <string_view>

namespace kestrove::platform {

// Writes `error_output` to the error output and ends the process with
// `status`, without exit handlers or static destructors: detached job threads
// may still be inside a TLS handshake or a write, and exit() would tear down
// under them what they use (OpenSSL's clean-up, Qt's static objects). The
// first thread to get here ends the process; any other waits for that end, so
// that one error text is written whole. Should the ending thread get here
// again (a fault on its way out), it ends the process at once.
[[noreturn]] void end_process(int status, std::string_view error_output);

// The same from a signal handler: only calls that are safe there, so the
// standard streams' buffers are not flushed.
[[noreturn]] void end_process_from_signal(int status, std::string_view error_output);

}  // namespace kestrove::platform
