// Screenshots of the real window compared with reviewed pictures: a grab is
// saved under build/screenshots for a person to look at, then compared with
// tests/ui/reference by a tolerance that forgives rendering hairs.
#pragma once

#include <QImage>
#include <string>

namespace kestrove::testing {

// The share of pixels whose colour differs by more than a rendering hair in
// any channel; 1 for pictures of different sizes.
double differing_share(const QImage& a, const QImage& b);

// A frame the window has drawn: its pictures and texts give it hundreds of
// colours, a window not drawn yet a few.
bool drawn(const QImage& image);

// Saves `shot` as screenshots/NAME.png in the build folder and expects it to
// differ from the reviewed tests/ui/reference/NAME.png in at most
// `tolerance` of its pixels.
void expect_like_reviewed(const QImage& shot, const std::string& name, double tolerance);

}  // namespace kestrove::testing
