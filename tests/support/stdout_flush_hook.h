// A standard output that calls back when it is flushed: for a test that acts
// from inside whatever flushes it, such as the end of the process.
#pragma once

#include <functional>

namespace kestrove::testing {

// Makes stdout a stream that holds a pending text and calls `on_flush` each
// time it writes out what it holds, which then goes nowhere.
void hook_stdout_flush(std::function<void()> on_flush);

}  // namespace kestrove::testing
