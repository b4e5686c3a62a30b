// The static copy of a window's frame: one QML document that draws what the
// window's items draw and nothing else. Every item that draws (texts,
// pictures, rectangles and their gradients, the launcher's effects) becomes
// a plain item of the same kind at the same place, with the values it drew
// with and none of its bindings; an item that clips keeps an item that clips
// the same region. No layout element, slot, model or bridge is left, so a
// start of the copy costs what drawing the frame costs.
#pragma once

#include <QByteArray>
#include <QQuickWindow>
#include <expected>
#include <string>

namespace kestrove::bench {

// The copy of what `window` shows now. Fails, naming the item, when the
// window holds an item that draws and whose kind or values the copy cannot
// reproduce (a new kind of item, a transformed one), so that the copy never
// silently draws less than the window.
std::expected<QByteArray, std::string> static_copy(QQuickWindow& window);

// The launcher's own drawing items, under "Kestrove.Effects" for the copy,
// which imports nothing of the launcher's module.
void register_copy_types();

}  // namespace kestrove::bench
