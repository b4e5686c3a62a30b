// The embedded pictures: each decodes in its format at its size, the Theme
// names each by its stable name, and the window icon is the 96-pixel PNG.
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QWindow>
#include <gtest/gtest.h>

#include "embedded_assets.h"
#include "qt_app.h"
#include "qt_toolkit.h"

namespace kestrove {
namespace {

// Converts a UTF-8 view with an explicit length, so the view need not end in a null byte.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Reads a Qt resource path whole; a resource that cannot be opened gives an empty array, which
// callers assert against before decoding.
QByteArray resource_bytes(std::string_view resource)
{
    QFile file(qs(resource));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EmbeddedPictures, EachDecodesInItsFormatAtItsSize)
{
    testing::ensure_application();
    // A failure inside the loop is tagged with the picture's name through SCOPED_TRACE.
    for (const auto& picture : assets::pictures) {
        SCOPED_TRACE(std::string(picture.name));
        QByteArray bytes = resource_bytes(picture.resource);
        ASSERT_FALSE(bytes.isEmpty());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // QImageReader names JPEG data "jpeg", so the table's "jpg" is mapped before the sniffed
        // format is compared and before the decoder is asked.
        const QByteArray format = picture.format == "jpg" ? "jpeg" : QByteArray(picture.format.data());
        // The format is sniffed from the bytes themselves, so content that disagrees with the
        // table's format fails here.
        EXPECT_EQ(QImageReader::imageFormat(&buffer), format);
        QImage image;
        ASSERT_TRUE(image.loadFromData(bytes, format.constData()));
        EXPECT_EQ(image.size(), QSize(picture.width, picture.height));
        EXPECT_EQ(image.hasAlphaChannel(), picture.alpha);
    }
}

TEST(EmbeddedPictures, ThemeNamesEachPictureAndQmlLoadsItAtItsSize)
{
    testing::ThemeEngine themed;
    // The Theme holds the pictures as one object whose properties, named after each picture, hold
    // URLs.
    auto* pictures = themed.theme().property("pictures").value<QObject*>();
    ASSERT_NE(pictures, nullptr);
    for (const auto& picture : assets::pictures) {
        SCOPED_TRACE(std::string(picture.name));
        const QUrl url = pictures->property(std::string(picture.name).c_str()).toUrl();
        // The URL is the resource path with "qrc" put in front, so a path such as
        // ":/assets/pictures/window-icon.ico" becomes "qrc:/assets/pictures/window-icon.ico".
        EXPECT_EQ(url.toString(), "qrc" + qs(picture.resource));
        // A synchronous Image finishes loading inside setProperty, so status and implicit size can
        // be read at once; a fresh Image per picture keeps one picture's state out of the next.
        auto image = themed.create("import QtQuick\nImage { asynchronous: false }");
        ASSERT_TRUE(image);
        image->setProperty("source", url);
        EXPECT_EQ(image->property("status").toInt(), 1);  // Image.Ready
        EXPECT_EQ(image->property("implicitWidth").toInt(), picture.width);
        EXPECT_EQ(image->property("implicitHeight").toInt(), picture.height);
    }
}

TEST(WindowIcon, IsTheNinetySixPixelPictureOfTheIcoFile)
{
    QtToolkit toolkit;
    auto window = toolkit.create_window();
    ASSERT_TRUE(window) << window.error();
    const QIcon icon = QGuiApplication::windowIcon();
    // availableSizes lists the sizes the icon holds without scaling, so 96×96 must be among them.
    EXPECT_TRUE(icon.availableSizes().contains(QSize(96, 96)));
    ASSERT_FALSE(QGuiApplication::topLevelWindows().isEmpty());
    EXPECT_EQ(QGuiApplication::topLevelWindows().first()->icon().pixmap(96).size(), QSize(96, 96));
}

TEST(WindowIcon, ShowsTheWholePictureEvenWhenItsDirectorySaysSixteenPixels)
{
    testing::ensure_application();
    // An ICO file starts with a 6-byte header and then a 16-byte entry per picture, so bytes 6 and
    // 7 are the first entry's width and height, and byte 22 is where the picture data starts when
    // there is a single entry.
    const QByteArray ico = resource_bytes(":/assets/pictures/window-icon.ico");
    ASSERT_GT(ico.size(), 22);
    QByteArray small_directory = ico;
    small_directory[6] = 16;  // width
    small_directory[7] = 16;  // height
    QImage image;
    // The decoded size is expected to come from the picture data itself, not from the edited
    // directory.
    ASSERT_TRUE(image.loadFromData(small_directory, "ico"));
    EXPECT_EQ(image.size(), QSize(96, 96));
    // The entry is the same PNG that the executable's icon uses.
    QImage png;
    ASSERT_TRUE(png.loadFromData(ico.mid(22), "png"));
    // Both sides are converted to one pixel format so that pixels are compared, not the layout
    // each decoder chose.
    EXPECT_EQ(png.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
}

}  // namespace
}  // namespace kestrove
