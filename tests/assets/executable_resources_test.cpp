// The resource script a Windows build compiles into the executable, compiled
// here by mingw-w64's windres, linked into a PE image by its ld and read back
// through the platform layer's resource reader: the manifest and the icon.
#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "embedded_assets.h"
#include "platform/version_info.h"
#include "process_runner.h"
#include "temp_dir.h"

namespace kestrove {
namespace {

namespace fs = std::filesystem;

const fs::path resource_script = KESTROVE_RESOURCE_SCRIPT;

constexpr std::uint32_t rt_icon = 3;
constexpr std::uint32_t rt_group_icon = 14;
constexpr std::uint32_t rt_manifest = 24;

std::uint32_t u16_at(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) { return u16_at(bytes, at) | u16_at(bytes, at + 2) << 16; }

std::uint32_t u32_big_at(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The window icon as the window gets it: the embedded ICO file's bytes.
std::string window_icon_file()
{
    const auto icon = std::find_if(assets::pictures.begin(), assets::pictures.end(),
                                   [](const assets::Picture& picture) { return picture.name == "window_icon"; });
    if (icon == assets::pictures.end()) return {};
    QFile file(QString::fromUtf8(icon->resource.data(), static_cast<qsizetype>(icon->resource.size())));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().toStdString();
}

// The script as a Windows build compiles it, linked into an image of nothing
// but its resources.
class ExecutableResources : public ::testing::Test {
protected:
    void SetUp() override
    {
        const fs::path object = dir / "resources.o";
        const fs::path executable = dir / "kestrove-launcher.exe";
        const auto compiled = testing::run_process(
            {"x86_64-w64-mingw32-windres", "-O", "coff", "-i", resource_script.string(), "-o", object.string()});
        ASSERT_EQ(compiled.exit_status, 0) << compiled.err;
        ASSERT_TRUE(compiled.err.empty()) << compiled.err;
        const auto linked = testing::run_process({"x86_64-w64-mingw32-ld", "--subsystem", "windows", "-e", "0", "-o",
                                                  executable.string(), object.string()});
        ASSERT_EQ(linked.exit_status, 0) << linked.err;
        image = testing::read_file(executable);
    }

    std::optional<std::string> resource(std::uint32_t type, std::uint32_t id) const
    {
        std::vector<std::byte> bytes(image.size());
        std::memcpy(bytes.data(), image.data(), image.size());
        const auto data = platform::resource_from_image(bytes, type, id);
        if (!data) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(data->data()), data->size());
    }

    testing::TempDir dir;
    std::string image;
};

// The requested level and its namespaces, as an XML parser reads the manifest.
std::string requested_level(const std::string& manifest, const fs::path& dir)
{
    const fs::path file = dir / "manifest.xml";
    testing::write_file(file, manifest);
    const char* script = R"(
import sys, xml.etree.ElementTree as tree
root = tree.parse(sys.argv[1]).getroot()
v1, v3 = "{urn:schemas-microsoft-com:asm.v1}", "{urn:schemas-microsoft-com:asm.v3}"
levels = root.findall(v3 + "trustInfo/" + v3 + "security/" + v3 + "requestedPrivileges/" + v3 + "requestedExecutionLevel")
print(root.tag == v1 + "assembly", root.get("manifestVersion"), len(levels),
      " ".join(level.get("level", "-") + " " + level.get("uiAccess", "-") for level in levels))
)";
    const auto parsed = testing::run_process({"/usr/bin/python3", "-c", script, file.string()});
    EXPECT_EQ(parsed.exit_status, 0) << parsed.err;
    return parsed.out;
}

TEST_F(ExecutableResources, ManifestIsTheProcessManifestAskingForTheInvokersLevel)
{
    const auto manifest = resource(rt_manifest, 1);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(*manifest, testing::read_file(resource_script.parent_path() / "kestrove-launcher.manifest"));
    EXPECT_EQ(requested_level(*manifest, dir.path()), "True 1.0 1 asInvoker false\n");
    EXPECT_FALSE(resource(rt_manifest, 2));
}

TEST_F(ExecutableResources, IconIsTheWindowIconsPicture)
{
    const std::string ico = window_icon_file();
    ASSERT_GE(ico.size(), 22u);
    ASSERT_EQ(u16_at(ico, 4), 1u);  // the window icon holds one picture
    const std::string png = ico.substr(u32_at(ico, 18), u32_at(ico, 14));
    ASSERT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // IHDR: 96 x 96, 8 bits per channel, RGBA.
    EXPECT_EQ(u32_big_at(png, 16), 96u);
    EXPECT_EQ(u32_big_at(png, 20), 96u);
    EXPECT_EQ(png.substr(24, 2), std::string("\x08\x06", 2));

    const auto group = resource(rt_group_icon, 1);
    ASSERT_TRUE(group);
    // GRPICONDIR and its one GRPICONDIRENTRY.
    ASSERT_EQ(group->size(), 6u + 14u);
    EXPECT_EQ(u16_at(*group, 0), 0u);
    EXPECT_EQ(u16_at(*group, 2), 1u);  // icons
    EXPECT_EQ(u16_at(*group, 4), 1u);  // entries
    EXPECT_EQ(static_cast<unsigned char>((*group)[6]), 96u);
    EXPECT_EQ(static_cast<unsigned char>((*group)[7]), 96u);
    EXPECT_EQ(static_cast<unsigned char>((*group)[8]), 0u);  // no palette
    EXPECT_EQ(u16_at(*group, 10), 1u);                      // planes
    EXPECT_EQ(u16_at(*group, 12), 32u);                     // bits per pixel
    EXPECT_EQ(u32_at(*group, 14), png.size());
    const std::uint32_t icon_id = u16_at(*group, 18);

    const auto icon = resource(rt_icon, icon_id);
    ASSERT_TRUE(icon) << icon_id;
    EXPECT_EQ(*icon, png);
}

}  // namespace
}  // namespace kestrove
