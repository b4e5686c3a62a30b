// The font engines made ahead of the window: the faces listed are those of a
// returning player's first frame, each with the characters its texts take
// from fallback fonts, so that no text of that frame makes an engine of its own.
#include <QFontInfo>
#include <QQuickItem>
#include <QRawFont>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "fonts.h"
#include "window_probe.h"

namespace kestrove {
namespace {

using testing::LiveWindow;
using Face = std::tuple<std::string, int, int>;

Face face_of(const QFont& font) { return {font.family().toStdString(), font.pixelSize(), font.weight()}; }

std::string describe(const std::set<Face>& faces)
{
    std::string text;
    for (const auto& [family, size, weight] : faces)
        text += "\n  " + family + " " + std::to_string(size) + " px, weight " + std::to_string(weight);
    return text.empty() ? " none" : text;
}

void collect_texts(QQuickItem* item, std::vector<QQuickItem*>& texts)
{
    if (item->inherits("QQuickText")) texts.push_back(item);
    for (QQuickItem* child : item->childItems()) collect_texts(child, texts);
}

// The first frame's state: statistics and three news rows from the cache.
std::vector<QQuickItem*> first_frame_texts(LiveWindow& w)
{
    w.model().set_stats_loaded(true);
    w.model().set_news_items(std::make_shared<const std::vector<NewsRow>>(std::vector<NewsRow>{
        {"Assalto ao trem", "12/05/2025", "Uma quadrilha levou o cofre."},
        {"Novo xerife", "10/05/2025", "Depois da eleição de domingo."},
        {"Temporada de caça", "07/05/2025", "Os caçadores de Saint Denis."},
    }));
    w.settle();
    std::vector<QQuickItem*> texts;
    collect_texts(w.root(), texts);
    return texts;
}

TEST(FontsAhead, AreTheFacesOfTheFirstFramesTextsAndTheirFallbackCharacters)
{
    LiveWindow w;
    // Each listed face with the characters made ahead with it.
    std::map<Face, QString> listed;
    for (const TextFace& face : first_frame_faces())
        listed[{face.family, face.pixel_size, face.weight}] = QString::fromUtf16(face.fallback);

    std::set<Face> shown;
    for (const QQuickItem* text : first_frame_texts(w)) {
        const QFont font = text->property("font").value<QFont>();
        const Face face = face_of(font);
        shown.insert(face);
        const auto entry = listed.find(face);
        if (entry == listed.end()) continue;
        // What the face lacks must be among the characters made ahead with it.
        const QRawFont raw = QRawFont::fromFont(font);
        for (const QChar c : text->property("text").toString()) {
            if (c.isSpace() || raw.supportsCharacter(c)) continue;
            EXPECT_TRUE(entry->second.contains(c))
                << "\"" << text->property("text").toString().toStdString() << "\" in " << std::get<0>(face) << " "
                << std::get<1>(face) << " px needs U+" << std::hex << int(c.unicode()) << " from a fallback font";
        }
    }

    std::set<Face> missing, unused;
    for (const Face& face : shown)
        if (!listed.contains(face)) missing.insert(face);
    for (const auto& [face, fallback] : listed)
        if (!shown.contains(face)) unused.insert(face);
    EXPECT_TRUE(missing.empty()) << "faces of the first frame not made ahead:" << describe(missing);
    EXPECT_TRUE(unused.empty()) << "faces made ahead that no text of the first frame uses:" << describe(unused);
}

TEST(FontsAhead, NameTheEmbeddedFamiliesAsTheyAreRegistered)
{
    testing::ensure_ui_application();
    const std::vector<QFont> fonts = make_font_engines(first_frame_faces());
    ASSERT_EQ(fonts.size(), first_frame_faces().size());
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        const TextFace& face = first_frame_faces()[i];
        // The one family the launcher does not carry shows in whatever stands in for it.
        if (std::string_view(face.family) == "Enriqueta") continue;
        const QFontInfo shown(fonts[i]);
        EXPECT_EQ(shown.family().toStdString(), face.family);
        EXPECT_EQ(shown.pixelSize(), face.pixel_size) << face.family;
        EXPECT_EQ(fonts[i].hintingPreference(), QFont::PreferNoHinting) << face.family;
    }
}

}  // namespace
}  // namespace kestrove
