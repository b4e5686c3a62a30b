/*
 * Writes a QML document that redraws what a live Quick window shows, by walking its items in paint
 * order and turning each item that draws into a plain item of the same kind at the same place.
 * Copier does the walk. It keeps the output text, the engine and one freshly made item per kind.
 * Each drawing item's properties are compared with that fresh item's, and only the values that
 * differ are written, as QML literals built by the helpers above it. The first item that is
 * transformed, layered, of an unknown class, or holding a value no helper can spell ends the whole
 * copy, and the error names that item. static_copy writes the Window header itself, then appends
 * Copier's lines and the closing brace.
 */
#include "static_copy.h"

#include <QColor>
#include <QFont>
#include <QJSValue>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QQuickItem>
#include <QRectF>
#include <QUrl>
#include <charconv>
#include <map>
#include <memory>
#include <private/qquickimagebase_p_p.h>
#include <private/qquickitem_p.h>
#include <string_view>
#include <vector>

#include "box_shadow.h"
#include "clipped_gradient.h"

namespace kestrove::bench {
namespace {

// The kinds of drawing item the copy knows: the C++ class, the QML type
// and the module that holds it.
struct Kind {
    // Compared with QMetaObject::className(), so it must be the exact class name, namespace
    // included.
    std::string_view cpp_class;
    const char* qml_type;
    const char* module;
};

// The table serves two lookups: kind_of treats it as the list of classes the copy may draw, and
// enum_literal uses it to find the QML type whose name prefixes an enumeration's keys.
constexpr Kind kinds[] = {
    {"QQuickText", "Text", "QtQuick"},
    {"QQuickImage", "Image", "QtQuick"},
    {"QQuickRectangle", "Rectangle", "QtQuick"},
    {"kestrove::BoxShadow", "BoxShadow", "Kestrove.Effects"},
    {"kestrove::ClippedGradient", "ClippedGradient", "Kestrove.Effects"},
};

// The C++ class of an item: the first meta-object above those that QML
// documents add for their own properties.
const QMetaObject* cpp_class_of(const QObject& object)
{
    // Skips the meta-objects generated for a QML document's own properties (class names such as
    // Foo_QML_3) until a C++ class is reached; returns null if every ancestor matched.
    const QMetaObject* meta = object.metaObject();
    while (meta && QByteArray(meta->className()).contains("_QML")) meta = meta->superClass();
    return meta;
}

const Kind* kind_of(const QMetaObject& meta)
{
    // Linear search; a null result makes drawing fail with the class name.
    for (const Kind& kind : kinds)
        if (kind.cpp_class == meta.className()) return &kind;
    return nullptr;
}

std::string number(double value)
{
    char text[32];
    // With no format argument, to_chars writes the shortest text that reads back as the same
    // double, so 0.5 gives "0.5" and 100 gives "100"; 32 bytes exceed the longest such form.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return {text, end};
}

std::string quoted(const QString& text)
{
    std::string out = "\"";
    // Works on code points, so a surrogate pair is re-encoded as one character rather than as two
    // halves.
    for (const char32_t c : text.toUcs4()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            // Every other code point goes out unchanged, as UTF-8.
            out += QString::fromUcs4(&c, 1).toStdString();
        }
    }
    return out + '"';
}

// A Rectangle's gradient is a script value, which compares unequal to itself.
bool unset_script_value(const QVariant& value)
{
    // Only a QJSValue can count as unset here; every other value is left to the equality test in
    // drawing.
    if (value.metaType() != QMetaType::fromType<QJSValue>()) return false;
    const QJSValue script = value.value<QJSValue>();
    return script.isUndefined() || script.isNull();
}

// HexArgb keeps the alpha channel first, so opaque red becomes "#ffff0000" and translucency
// survives the copy.
std::string colour(const QColor& value) { return quoted(value.name(QColor::HexArgb)); }

// An enumeration's value as QML spells it: its keys in the QML type that
// holds the enumeration.
std::expected<std::string, std::string> enum_literal(const QMetaEnum& keys, int value)
{
    // The scope comes from the class that declares the enumeration, not from the item being
    // copied.
    const std::string_view holder = keys.enclosingMetaObject()->className();
    std::string scope;
    for (const Kind& kind : kinds)
        if (kind.cpp_class == holder) scope = kind.qml_type;
    if (holder == "QQuickGradient") scope = "Gradient";
    if (holder == "QFont") scope = "Font";
    if (holder == "Qt") scope = "Qt";
    // A flag value can expand to several keys joined by '|'. A value with no key gives an empty
    // result, which is reported as an error instead of being written as a bare number.
    const QByteArray names = keys.isFlag() ? keys.valueToKeys(value) : QByteArray(keys.valueToKey(value));
    if (scope.empty() || names.isEmpty())
        return std::unexpected(std::string("a value of ") + std::string(holder) + "::" + keys.name());
    std::string out;
    // Each key is prefixed with the scope, so keys "A|B" under scope "Text" become "Text.A |
    // Text.B".
    for (const QByteArray& name : names.split('|'))
        out += (out.empty() ? "" : " | ") + scope + "." + name.toStdString();
    return out;
}

std::expected<std::string, std::string> gradient_literal(const QObject* gradient)
{
    // inherits() walks the class hierarchy; a null pointer or any other object fails the whole
    // copy.
    if (!gradient || !gradient->inherits("QQuickGradient"))
        return std::unexpected<std::string>("a gradient that is not a Gradient");
    const QMetaProperty orientation =
        gradient->metaObject()->property(gradient->metaObject()->indexOfProperty("orientation"));
    // The orientation's enumeration error is passed on unchanged.
    auto spelt = enum_literal(orientation.enumerator(), orientation.read(gradient).toInt());
    if (!spelt) return spelt;
    std::string out = "Gradient { orientation: " + *spelt;
    // QQmlListReference takes a non-const object; the list is only read here.
    const QQmlListReference stops(const_cast<QObject*>(gradient), "stops");
    for (qsizetype i = 0; i < stops.count(); ++i) {
        const QObject* stop = stops.at(i);
        // The first stop follows the orientation and needs "; ", while the stops after it are
        // object declarations separated by a space, giving "Gradient { orientation:
        // Gradient.Vertical; GradientStop { ... } GradientStop { ... } }".
        out += std::string(i == 0 ? "; " : " ") + "GradientStop { position: " +
               number(stop->property("position").toDouble()) + "; color: " +
               colour(stop->property("color").value<QColor>()) + " }";
    }
    return out + " }";
}

// A value as QML writes it, for the types the drawing items' properties have.
std::expected<std::string, std::string> literal(const QMetaProperty& property, const QVariant& value)
{
    // Enumerations are spelt by key before the type switch, which would otherwise write them as
    // numbers or reject them.
    if (property.isEnumType()) return enum_literal(property.enumerator(), value.toInt());
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool() ? "true" : "false";
    case QMetaType::Int:
    case QMetaType::UInt:
        // toLongLong lets UInt values above INT_MAX print without wrapping.
        return std::to_string(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return number(value.toDouble());
    case QMetaType::QString:
        return quoted(value.toString());
    case QMetaType::QUrl:
        return quoted(value.toUrl().toString());
    case QMetaType::QColor:
        return colour(value.value<QColor>());
    case QMetaType::QRectF: {
        const QRectF r = value.toRectF();
        return "Qt.rect(" + number(r.x()) + ", " + number(r.y()) + ", " + number(r.width()) + ", " +
               number(r.height()) + ")";
    }
    default:
        break;
    }
    // Only a property named gradient may hold an object. It arrives either as a script value
    // wrapping the Gradient or as a QObject pointer, and both forms are checked in
    // gradient_literal.
    if (std::string_view(property.name()) == "gradient") {
        if (value.metaType() == QMetaType::fromType<QJSValue>())
            return gradient_literal(value.value<QJSValue>().toQObject());
        if (value.metaType().flags() & QMetaType::PointerToQObject) return gradient_literal(value.value<QObject*>());
    }
    // drawing prefixes this with the property name, e.g. "radius holds a value of type X".
    return std::unexpected(std::string("a value of type ") + value.metaType().name());
}

// The font values of a text that differ from those a new text has.
std::string font_values(const QFont& font, const QFont& plain)
{
    // Each sub-value is compared separately and written as a font.x entry, so a Text keeps the
    // defaults it did not change.
    std::string out;
    const auto add = [&out](const char* name, const std::string& value) {
        out += std::string("; font.") + name + ": " + value;
    };
    if (font.family() != plain.family()) add("family", quoted(font.family()));
    if (font.styleName() != plain.styleName()) add("styleName", quoted(font.styleName()));
    // QFont keeps either a pixel size or a point size and reports -1 for the other, so exactly one
    // of these two lines can fire.
    if (font.pixelSize() > 0 && font.pixelSize() != plain.pixelSize()) add("pixelSize", std::to_string(font.pixelSize()));
    if (font.pixelSize() <= 0 && font.pointSizeF() != plain.pointSizeF()) add("pointSize", number(font.pointSizeF()));
    // Written as the numeric weight, e.g. 700 for QFont::Bold.
    if (font.weight() != plain.weight()) add("weight", std::to_string(int(font.weight())));
    if (font.italic() != plain.italic()) add("italic", font.italic() ? "true" : "false");
    if (font.underline() != plain.underline()) add("underline", font.underline() ? "true" : "false");
    if (font.strikeOut() != plain.strikeOut()) add("strikeout", font.strikeOut() ? "true" : "false");
    if (font.capitalization() != plain.capitalization())
        add("capitalization", enum_literal(QMetaEnum::fromType<QFont::Capitalization>(), font.capitalization()).value());
    // A change in the spacing type alone also emits this line, which carries only the amount.
    if (font.letterSpacing() != plain.letterSpacing() || font.letterSpacingType() != plain.letterSpacingType())
        add("letterSpacing", number(font.letterSpacing()));
    if (font.wordSpacing() != plain.wordSpacing()) add("wordSpacing", number(font.wordSpacing()));
    if (font.hintingPreference() != plain.hintingPreference())
        add("hintingPreference",
            enum_literal(QMetaEnum::fromType<QFont::HintingPreference>(), font.hintingPreference()).value());
    if (font.kerning() != plain.kerning()) add("kerning", font.kerning() ? "true" : "false");
    return out;
}

// The flags as QML spells them: the window's type, then each hint.
std::string window_flags(Qt::WindowFlags flags)
{
    const QMetaEnum keys = QMetaEnum::fromType<Qt::WindowType>();
    // The low bits under WindowType_Mask hold one window type, spelt as a single key.
    const int type = int(flags & Qt::WindowType_Mask);
    std::string out = std::string("Qt.") + keys.valueToKey(type);
    for (int i = 0; i < keys.keyCount(); ++i) {
        const int hint = keys.value(i);
        // A key is taken as a hint when it lies outside the type mask, is non-zero, has exactly
        // one bit set (hint & (hint - 1) is 0, which excludes combined keys) and is set in flags;
        // Qt::Window | Qt::FramelessWindowHint gives "Qt.Window | Qt.FramelessWindowHint".
        if ((hint & Qt::WindowType_Mask) == 0 && hint != 0 && (hint & (hint - 1)) == 0 && (int(flags) & hint))
            out += std::string(" | Qt.") + keys.key(i);
    }
    return out;
}

// Collects the document's item lines in out_. One Copier serves one copy, and take() hands the
// text over once.
class Copier {
public:
    explicit Copier(QQmlEngine& engine) : engine_(engine) {}

    std::expected<void, std::string> copy_children(QQuickItem& item, QQuickItem& origin, double opacity, int depth)
    {
        // Paint order sorts the children by z, so document order reproduces the stacking. The
        // first failing child stops the walk, and its error is returned unchanged.
        for (QQuickItem* child : QQuickItemPrivate::get(&item)->paintOrderChildItems())
            if (auto copied = copy(*child, origin, opacity, depth); !copied) return copied;
        return {};
    }

    // Leaves out_ moved-from, so it is called once, after copy_children.
    std::string take() { return std::move(out_); }

private:
    // One item with what it holds; places are given in `origin`'s coordinates.
    std::expected<void, std::string> copy(QQuickItem& item, QQuickItem& origin, double opacity, int depth)
    {
        // An invisible item is skipped together with all its children.
        if (!item.isVisible()) return {};
        QQuickItemPrivate* own = QQuickItemPrivate::get(&item);
        // Only axis-aligned rectangles are written, so any rotation, scale or extra transform ends
        // the copy.
        if (item.rotation() != 0 || item.scale() != 1 || !own->transforms.isEmpty())
            return std::unexpected(name_of(item) + " is transformed");
        // A layer's effect is not reproduced, so an item drawn through an enabled layer ends the
        // copy.
        if (own->extra.isAllocated() && own->extra->layer && own->extra->layer->enabled())
            return std::unexpected(name_of(item) + " is drawn through a layer");
        // Nesting is flattened, so each written item carries its ancestors' opacity: a 0.5 parent
        // over a 0.8 child writes the child with opacity 0.4.
        opacity *= item.opacity();
        // Places are relative to origin, which is the nearest copied clipping ancestor or the
        // content item, matching the parent the written item has in the document.
        const QRectF place = item.mapRectToItem(&origin, QRectF(0, 0, item.width(), item.height()));
        QQuickItem* own_origin = &origin;
        if (item.clip()) {
            // A clipping item becomes a clipping Item at its place. Its descendants are then
            // placed relative to it and written one level deeper.
            line(depth, "Item { " + geometry(place) + "; clip: true");
            own_origin = &item;
            ++depth;
        }
        // An item without contents adds nothing of its own, only its clip and its children.
        if (item.flags() & QQuickItem::ItemHasContents) {
            // Inside the clipping wrapper, the drawing sits at (0, 0) with the item's size, since
            // the wrapper already carries the place.
            auto values = drawing(item, item.clip() ? QRectF(QPointF(), place.size()) : place, opacity);
            if (!values) return std::unexpected(name_of(item) + ": " + values.error());
            line(depth, *values);
        }
        if (auto copied = copy_children(item, *own_origin, opacity, depth); !copied) return copied;
        // The wrapper is closed at its own depth, after all its children.
        if (item.clip()) line(depth - 1, "}");
        return {};
    }

    std::expected<std::string, std::string> drawing(QQuickItem& item, const QRectF& place, double opacity)
    {
        const QMetaObject* meta = cpp_class_of(item);
        const Kind* kind = meta ? kind_of(*meta) : nullptr;
        if (!kind) return std::unexpected(std::string("draws as a ") + (meta ? meta->className() : "?") +
                                          ", which the copy does not know");
        // The plain item of this kind holds the values a new one starts with, which the
        // comparisons below test against.
        QQuickItem& plain = plain_item(*kind);
        std::string out = std::string(kind->qml_type) + " { " + geometry(place);
        std::string object_values;
        if (opacity != 1) out += "; opacity: " + number(opacity);
        // These two are QQuickItem properties, below where the loop starts, so they are compared
        // separately.
        for (const char* name : {"smooth", "antialiasing"})
            if (item.property(name) != plain.property(name))
                out += std::string("; ") + name + ": " + (item.property(name).toBool() ? "true" : "false");
        // Starting at QQuickItem's property count visits only the properties the subclass adds
        // (such as a Rectangle's color), leaving out x, y, width and the rest that geometry
        // covers.
        for (int i = QQuickItem::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            const std::string_view name = property.name();
            // Font and sourceSize are written below from their own fields; baseUrl is never
            // written.
            if (!property.isWritable() || name == "font" || name == "sourceSize" || name == "baseUrl") continue;
            const QVariant value = property.read(&item);
            if (value == property.read(&plain) || unset_script_value(value)) continue;
            auto written = literal(property, value);
            if (!written) return std::unexpected(std::string(property.name()) + " holds " + written.error());
            // An object is written last: nothing may follow it on its line.
            (name == "gradient" ? object_values : out) += "; " + std::string(name) + ": " + *written;
        }
        if (std::string_view(kind->qml_type) == "Text")
            out += font_values(item.property("font").value<QFont>(), plain.property("font").value<QFont>());
        if (std::string_view(kind->qml_type) == "Image") {
            // The size it was asked for, not the one it reports (a side not
            // asked for reads as the picture's).
            const QSize asked = static_cast<QQuickImageBasePrivate*>(QQuickItemPrivate::get(&item))->sourcesize;
            if (asked.width() >= 0) out += "; sourceSize.width: " + std::to_string(asked.width());
            if (asked.height() >= 0) out += "; sourceSize.height: " + std::to_string(asked.height());
        }
        if (std::string_view(kind->qml_type) == "Rectangle") {
            // The border is a grouped object. Its three values are compared with those of the
            // plain item's border and written as border.x entries.
            const QObject* border = item.property("border").value<QObject*>();
            const QObject* plain_border = plain.property("border").value<QObject*>();
            for (const char* name : {"width", "color", "pixelAligned"}) {
                const QVariant value = border->property(name);
                if (value == plain_border->property(name)) continue;
                const QMetaObject* meta_of_border = border->metaObject();
                const QMetaProperty property = meta_of_border->property(meta_of_border->indexOfProperty(name));
                auto written = literal(property, value);
                if (!written) return std::unexpected(std::string("border.") + name + " holds " + written.error());
                out += std::string("; border.") + name + ": " + *written;
            }
        }
        // The gradient's object literal is appended last, right before the closing brace.
        return out + object_values + " }";
    }

    // An item of the kind as QML makes it, for the values it starts with.
    QQuickItem& plain_item(const Kind& kind)
    {
        // The key views the static strings in kinds, so it stays valid; operator[] leaves an empty
        // slot on the first use of a kind.
        auto& plain = plain_[kind.qml_type];
        if (!plain) {
            QQmlComponent component(&engine_);
            // Builds a component from source such as "import QtQuick\nRectangle {}\n", so the
            // values are those QML itself gives a new item.
            component.setData(QByteArray("import ") + kind.module + "\n" + kind.qml_type + " {}\n", QUrl());
            // plain_ owns the items, which live as long as the Copier.
            plain.reset(qobject_cast<QQuickItem*>(component.create()));
        }
        return *plain;
    }

    static std::string geometry(const QRectF& place)
    {
        return "x: " + number(place.x()) + "; y: " + number(place.y()) + "; width: " + number(place.width()) +
               "; height: " + number(place.height());
    }

    static std::string name_of(const QQuickItem& item)
    {
        const QString name = item.objectName();
        // Falls back to the class name when the item has no objectName.
        return std::string("the item ") +
               (name.isEmpty() ? std::string(item.metaObject()->className()) : name.toStdString());
    }

    // Four spaces per depth level.
    void line(int depth, const std::string& text) { out_ += std::string(4 * std::size_t(depth), ' ') + text + '\n'; }

    QQmlEngine& engine_;
    std::map<std::string_view, std::unique_ptr<QQuickItem>> plain_;
    std::string out_;
};

}  // namespace

std::expected<QByteArray, std::string> static_copy(QQuickWindow& window)
{
    // A window not created through QML has no engine, and the copy needs one to make the plain
    // items.
    QQmlEngine* engine = qmlEngine(&window);
    if (!engine) return std::unexpected<std::string>("the window has no QML engine");
    // Runs before any plain item is made, so "Kestrove.Effects" can be imported when BoxShadow or
    // ClippedGradient is found.
    register_copy_types();
    std::string out =
        "// The static copy of the launcher's first frame, made by bench/startup_bench from the live window.\n"
        "import QtQuick\nimport Kestrove.Effects\n\nWindow {\n";
    for (const char* name : {"width", "height", "minimumWidth", "minimumHeight", "maximumWidth", "maximumHeight"})
        out += std::string("    ") + name + ": " + std::to_string(window.property(name).toInt()) + '\n';
    out += "    flags: " + window_flags(window.flags()) + '\n';
    out += "    color: " + colour(window.color()) + '\n';
    out += "    title: " + quoted(window.title()) + "\n\n";
    Copier copier(*engine);
    // The content item is both the root and the origin, and depth 1 indents its children under
    // Window.
    if (auto copied = copier.copy_children(*window.contentItem(), *window.contentItem(), 1, 1); !copied)
        return std::unexpected(copied.error());
    out += copier.take() + "}\n";
    return QByteArray::fromStdString(out);
}

void register_copy_types()
{
    // A function-local static runs the registration once, even across repeated copies.
    static const bool registered = [] {
        qmlRegisterType<BoxShadow>("Kestrove.Effects", 1, 0, "BoxShadow");
        qmlRegisterType<ClippedGradient>("Kestrove.Effects", 1, 0, "ClippedGradient");
        return true;
    }();
    (void)registered;
}

}  // namespace kestrove::bench
