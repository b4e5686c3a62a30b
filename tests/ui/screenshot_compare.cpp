/*
 * Judges a grabbed frame against a reviewed picture. differing_share counts the pixels whose
 * largest channel difference is above 24, as a share of the whole. drawn counts distinct colours
 * on a grid of every fourth pixel. expect_like_reviewed saves the grab under the build folder
 * first, then loads the reference from the source folder and checks that share against the
 * tolerance.
 */
#include "screenshot_compare.h"

#include <QSet>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace kestrove::testing {
namespace {

namespace fs = std::filesystem;

fs::path folder_of(const char* variable)
{
    const char* value = std::getenv(variable);
    // An unset variable gives an empty path, so the joined paths below become relative to the
    // working directory.
    return value ? fs::path(value) : fs::path();
}

}  // namespace

double differing_share(const QImage& a, const QImage& b)
{
    // A null first picture has size 0×0, and equal sizes then make the second one null too;
    // returning 1 here keeps the division below off a zero pixel count.
    if (a.size() != b.size() || a.isNull()) return 1;
    // RGB32 lets each scan line be read as QRgb words whatever the source formats were; alpha
    // plays no part.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    long differing = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column) {
            // Example: (100, 50, 50) against (120, 50, 80) gives d = 30, above 24, so that pixel
            // counts.
            const int d = std::max({std::abs(qRed(p[column]) - qRed(q[column])),
                                    std::abs(qGreen(p[column]) - qGreen(q[column])),
                                    std::abs(qBlue(p[column]) - qBlue(q[column]))});
            if (d > 24) ++differing;
        }
    }
    // Example: 100 differing pixels in a 100×100 picture give 0.01.
    return double(differing) / (double(x.width()) * x.height());
}

bool drawn(const QImage& image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4) colours.insert(image.pixel(x, y));
    // A 400×300 frame gives 100 × 75 = 7500 samples, and more than 500 distinct colours among them
    // count as drawn.
    return colours.size() > 500;
}

void expect_like_reviewed(const QImage& shot, const std::string& name, double tolerance)
{
    const fs::path saved = folder_of("KESTROVE_BUILD_DIR") / "screenshots" / (name + ".png");
    fs::create_directories(saved.parent_path());
    // The grab is saved before the reference is looked for, so a missing reference still leaves a
    // picture to review and copy.
    ASSERT_TRUE(shot.save(QString::fromStdString(saved.string()))) << saved;
    const fs::path reference = folder_of("KESTROVE_SOURCE_DIR") / "tests/ui/reference" / (name + ".png");
    const QImage expected(QString::fromStdString(reference.string()));
    ASSERT_FALSE(expected.isNull()) << "no reviewed picture " << reference << "; look at " << saved
                                    << " and, when it is right, copy it there";
    EXPECT_LE(differing_share(shot, expected), tolerance) << saved << " differs from the reviewed " << reference;
}

}  // namespace kestrove::testing
