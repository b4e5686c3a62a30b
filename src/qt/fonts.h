// The embedded fonts, registered from memory before the window is built.
#pragma once

#include <QByteArray>
#include <QFont>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace kestrove {

// One font as the renderer receives it: the complete file bytes, and the file
// name for the error text.
struct FontData {
    std::string name;
    QByteArray bytes;
};

// Starts fontconfig's own set-up (its configuration under /etc/fonts and the
// system's font caches, some 24 million instructions) on a thread of its
// own, so that it runs while the process prepares the QGuiApplication
// instead of inside the first font registration on the UI thread. Started
// in main as soon as the environment is complete; the registration waits
// for it.
void prepare_font_configuration();

// Hands the fonts to the font database in the given order; the first one it
// refuses ends the registration with an error.
std::expected<void, std::string> register_fonts(const std::vector<FontData>& fonts);

// The ten fonts compiled into the launcher, in their registration order.
std::expected<std::vector<FontData>, std::string> embedded_fonts();

// Hands the embedded fonts to the font database. Needs the QGuiApplication;
// may run on any thread (the database locks itself) as long as no text is
// laid out before it has returned.
std::expected<void, std::string> add_embedded_fonts();

// Makes "Alegreya Sans" the application's default family. UI thread.
void use_default_family();

// Both of the above, on the UI thread.
std::expected<void, std::string> register_embedded_fonts();

// A face at a size as the window's texts ask for it, and the characters its
// texts show that the face itself lacks (drawn in the system's fallback fonts).
struct TextFace {
    const char* family;
    int pixel_size;
    QFont::Weight weight;
    const char16_t* fallback = u"";
};

// The faces of a returning player's first frame: the main window's texts,
// the statistics panel's and the news cards'.
std::span<const TextFace> first_frame_faces();

// Makes on the calling thread the font engines of these faces in the
// default font, and those of their fallback characters; the fonts returned
// hold them. Qt keeps font engines per thread, and making one costs about
// 1.4 million instructions of fontconfig matching besides loading the face,
// so the UI thread makes the first frame's while the QML engine's own thread
// loads the window's types.
std::vector<QFont> make_font_engines(std::span<const TextFace> faces);

}  // namespace kestrove
