// The clock of every animation the process runs, moved by the test alone: a
// fade can be read at any moment of its run, and a wrong duration, easing or
// delay shows as a wrong value there instead of a late end.
#pragma once

#include <QAbstractAnimation>
#include <QVariantAnimation>

namespace kestrove::testing {

class AnimationClock final : public QAnimationDriver {
public:
    // Takes over from the system's clock; make it before the window.
    AnimationClock();
    ~AnimationClock() override;
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    // Moves time on by `ms` in one tick, as a frame that late would.
    void advance_by(int ms);
    qint64 elapsed() const override { return now_; }

private:
    qint64 now_ = 0;
    // Qt stops a clock that has nothing to run and, on its next start, counts
    // the wall time since its last tick into the first one. One endless
    // animation of its own keeps it running, so only advance_by moves time.
    QVariantAnimation keep_running_;
};

}  // namespace kestrove::testing
