// Nothing a test starts outlives it, however the test process ends: a crash,
// an abort, an exit that skips the destructors, SIGKILL.
#pragma once

namespace kestrove::testing {

// Forks before the program has started anything: the child returns and runs
// the tests; the calling process stays behind as their guardian and never
// returns. The guardian is the subreaper of the test process's tree, so what
// the tests start, and what those programs start in sessions of their own,
// either stays below the test process or becomes the guardian's child. Once
// the test process has ended, the guardian asks each such process to end,
// kills what is left after a few seconds, reaps everything, and then ends as
// the test process ended (its exit code, or the signal that killed it), so
// CTest sees what happened.
// Signals that ask the program to end (SIGINT, SIGTERM, SIGHUP, SIGQUIT) are
// passed on to the test process; the test process is killed when the guardian
// is. CTest's time-out kills the tree itself, each process stopped before its
// children are looked for: that takes everything whose parent is still in
// place when CTest comes to it, but a process whose parent ends meanwhile (a
// launcher whose X server CTest has killed first) may be left running
// (docs/architecture.md, "Tests").
// Must be called while the program has a single thread.
void split_off_guardian();

}  // namespace kestrove::testing
