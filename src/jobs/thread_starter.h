// How every worker of the launcher starts: a detached thread. Callers take
// the starter as a parameter, so that tests can run the body where they like
// or refuse to start it.
#pragma once

#include <expected>
#include <functional>
#include <string>

namespace kestrove {

// Starts a detached thread; the error is the system's text.
using ThreadStarter = std::function<std::expected<void, std::string>(std::function<void()>)>;
[[nodiscard]] std::expected<void, std::string> start_detached_thread(std::function<void()> body);

}  // namespace kestrove
