#include "animation_clock.h"

#include <QCoreApplication>

#include "window_probe.h"

namespace kestrove::testing {

AnimationClock::AnimationClock()
{
    ensure_ui_application();
    install();
    keep_running_.setStartValue(0.0);
    keep_running_.setEndValue(1.0);
    keep_running_.setDuration(1000);
    keep_running_.setLoopCount(-1);
    keep_running_.start();
    // The animation joins the clock's ticks once the queued start has run.
    QCoreApplication::processEvents();
    advance_by(0);
}

AnimationClock::~AnimationClock()
{
    keep_running_.stop();
    uninstall();
}

void AnimationClock::advance_by(int ms)
{
    now_ += ms;
    advance();
}

}  // namespace kestrove::testing
