/*
 * Tests how RegistryKey reads keys and values from a registry export text file written by
 * RegistryFixture. The cases cover text, expandable, multi-string and dword values, continued
 * lines, letter case in hive, key and value names, merging of repeated sections, file encodings,
 * and truncated, hostile, malformed or missing files. An open key keeps what it read, while each
 * new open reads the file again unless it is unchanged. That reuse is checked through inotify open
 * events.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

#include "env_override.h"
#include "hostile_file.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/registry_file.h"
#include "process_runner.h"
#include "registry_fixture.h"

namespace kestrove::platform {
namespace {

using testing::RegistryFixture;
using namespace std::string_literals;

// The key path used by the continued-line test, under HKEY_LOCAL_MACHINE.
constexpr const char* uninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TeamSpeak 3 Client";

// Opens the key afresh and reads one text value. A missing key and a missing or non-text value
// both give nullopt.
std::optional<std::string> read(RegistryHive hive, std::string_view key, std::string_view value)
{
    auto opened = RegistryKey::open(hive, key);
    if (!opened) return std::nullopt;
    return opened->read_text(value);
}

// One value line, the name to read, and the text expected, or nullopt for values that must not
// read as text.
struct ValueCase {
    const char* what;
    std::string line;  // one value line under the key HKCU\Software\Kestrove
    const char* name;
    std::optional<std::string> expected;
};

TEST(RegistryValues, ReadAsWindowsReturnsThem)
{
    // Quoted text unescapes only \" and \\, and a backslash before any other letter stays. hex(2),
    // hex(7) and hex(1) hold UTF-16LE bytes: hex(7) parts are joined with line feeds, trailing
    // NULs are dropped, an unpaired surrogate becomes U+FFFD, and an odd last byte is dropped, so
    // 41,00,42 reads as A. dword, plain hex, deletions and malformed lines give no text.
    const ValueCase cases[] = {
        {"plain text", R"("Location"="C:\\Program Files\\TeamSpeak 3 Client")", "Location",
         "C:\\Program Files\\TeamSpeak 3 Client"},
        {"escaped quotes", R"("Say"="a \"quoted\" word")", "Say", "a \"quoted\" word"},
        {"a backslash before the closing quote", R"("Dir"="C:\\RedM\\")", "Dir", "C:\\RedM\\"},
        {"a lone backslash stays", R"("Odd"="a\b")", "Odd", "a\\b"},
        {"accents", "\"Nome\"=\"Configuração\"", "Nome", "Configuração"},
        {"empty text", R"("Empty"="")", "Empty", ""},
        {"value names ignore letter case", R"("DisplayVersion"="3.6.2")", "displayversion", "3.6.2"},
        {"value names ignore letter case beyond ASCII", "\"AÇÃO\"=\"sim\"", "ação", "sim"},
        {"the default value", R"(@="\"C:\\RedM\\RedM.exe\" \"%1\"")", "", "\"C:\\RedM\\RedM.exe\" \"%1\""},
        {"expandable text is not expanded", "\"Path\"=hex(2):" + RegistryFixture::hex_utf16(u"%LOCALAPPDATA%\\RedM\0"s),
         "Path", "%LOCALAPPDATA%\\RedM"},
        {"multi text joins its parts with line feeds",
         "\"Multi\"=hex(7):" + RegistryFixture::hex_utf16(u"one\0two\0\0"s), "Multi", "one\ntwo"},
        {"trailing NULs are removed", "\"Nuls\"=hex(1):" + RegistryFixture::hex_utf16(u"abc\0\0\0"s), "Nuls", "abc"},
        {"an unpaired surrogate becomes U+FFFD", "\"Bad\"=hex(2):" + RegistryFixture::hex_utf16(u"a\xD800z\0"s),
         "Bad", "a\xEF\xBF\xBDz"},
        {"an odd last byte is ignored", "\"Odd\"=hex(2):41,00,42", "Odd", "A"},
        {"hex letters in upper case", "\"Up\"=HEX(2):4A,00,00,00", "Up", "J"},
        {"a dword is not text", R"("Number"=dword:00000001)", "Number", std::nullopt},
        {"binary is not text", R"("Blob"=hex:41,00,00,00)", "Blob", std::nullopt},
        {"a missing value", R"("Other"="x")", "Missing", std::nullopt},
        {"a deleted value", R"("Gone"=-)", "Gone", std::nullopt},
        {"an unterminated text is skipped", R"("Broken"="no end)", "Broken", std::nullopt},
        {"text after the closing quote is skipped", R"("Tail"="x" y)", "Tail", std::nullopt},
        {"bad hex is skipped", R"("Hex"=hex(2):4g,00)", "Hex", std::nullopt},
        {"an unknown kind is skipped", R"("Kind"=qword:1)", "Kind", std::nullopt},
    };
    // A new fixture per case, so each case reads only its own line.
    for (const auto& test_case : cases) {
        RegistryFixture registry;
        registry.write_export("[HKEY_CURRENT_USER\\Software\\Kestrove]\n" + test_case.line + "\n");
        EXPECT_EQ(read(RegistryHive::current_user, "Software\\Kestrove", test_case.name), test_case.expected)
            << test_case.what;
    }
}

TEST(RegistryValues, DwordsReadAsTheirNumber)
{
    // Each case is one value line, the name to read, and the number expected, or nullopt where
    // read_dword must refuse.
    const struct {
        const char* what;
        const char* line;  // one value line under the key HKCU\Software\Kestrove
        const char* name;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"one", R"("ProxyEnable"=dword:00000001)", "ProxyEnable", 1},
        {"zero", R"("ProxyEnable"=dword:00000000)", "ProxyEnable", 0},
        {"every byte in its place", R"("Bytes"=dword:12345678)", "Bytes", 0x12345678},
        {"the largest", R"("Max"=dword:ffffffff)", "Max", 0xffffffff},
        {"upper-case digits and kind", R"("Up"=DWORD:0000ABCD)", "Up", 0xabcd},
        {"fewer digits", R"("Short"=dword:1f)", "Short", 0x1f},
        {"value names ignore letter case", R"("ProxyEnable"=dword:00000001)", "proxyenable", 1},
        {"a dword written as hex(4), little-endian", R"("Raw"=hex(4):01,02,00,00)", "Raw", 0x0201},
        {"a hex(4) of three bytes is no dword", R"("Raw"=hex(4):01,02,00)", "Raw", std::nullopt},
        {"a hex(4) of five bytes is no dword", R"("Raw"=hex(4):01,02,00,00,00)", "Raw", std::nullopt},
        {"nine digits are skipped", R"("Long"=dword:000000001)", "Long", std::nullopt},
        {"a bad digit is skipped", R"("Bad"=dword:0000000g)", "Bad", std::nullopt},
        {"text is no dword", R"("ProxyEnable"="1")", "ProxyEnable", std::nullopt},
        {"binary is no dword", R"("Blob"=hex:01,00,00,00)", "Blob", std::nullopt},
        {"a missing value", R"("Other"=dword:00000001)", "ProxyEnable", std::nullopt},
    };
    // dword: takes one to eight hex digits in either case, so 1f reads as 0x1f and nine digits
    // fail. hex(4) must be exactly four bytes read little-endian, so 01,02,00,00 is 0x0201.
    for (const auto& test_case : cases) {
        RegistryFixture registry;
        registry.write_export(std::string("[HKEY_CURRENT_USER\\Software\\Kestrove]\n") + test_case.line + "\n");
        auto key = RegistryKey::open(RegistryHive::current_user, "Software\\Kestrove");
        // ASSERT stops the whole test at the first case whose key does not open.
        ASSERT_TRUE(key) << test_case.what;
        EXPECT_EQ(key->read_dword(test_case.name), test_case.expected) << test_case.what;
    }
}

TEST(RegistryValues, LongHexValuesGoOnOverLinesEndingWithABackslash)
{
    RegistryFixture registry;
    // The UTF-16LE form of a path, with its closing NUL, as comma-separated hex bytes.
    const std::string hex = RegistryFixture::hex_utf16(u"C:\\Program Files (x86)\\TeamSpeak 3 Client\0"s);
    // Break the list after every 25 bytes as regedit does, with two blanks of indent.
    std::string wrapped;
    std::size_t count = 0;
    // count rises at each comma, so a backslash, a line feed and two blanks follow the 25th comma,
    // the 50th and so on. A list of 60 bytes, with 59 commas, therefore breaks twice.
    for (std::size_t i = 0; i < hex.size(); ++i) {
        wrapped += hex[i];
        if (hex[i] == ',' && ++count % 25 == 0) wrapped += "\\\n  ";
    }
    registry.write_export(std::string("[HKEY_LOCAL_MACHINE\\") + uninstall + "]\n\"InstallLocation\"=hex(2):" + wrapped +
                          "\n\"DisplayVersion\"=\"3.6.2\"\n");
    EXPECT_EQ(read(RegistryHive::local_machine, uninstall, "InstallLocation"),
              "C:\\Program Files (x86)\\TeamSpeak 3 Client");
    // The value after the wrapped one must still read, so the continuation ends at the first line
    // without a trailing backslash.
    EXPECT_EQ(read(RegistryHive::local_machine, uninstall, "DisplayVersion"), "3.6.2");
}

TEST(RegistryKeys, AreFoundByHiveAndPathWithoutLetterCase)
{
    RegistryFixture registry;
    // Hive names and key paths in the file match in any letter case, including the lower-case hive
    // name of the third section.
    registry.write_export(
        "[HKEY_CURRENT_USER\\Software\\CitizenFX\\RedM]\n"
        "\"Last Run Location\"=\"C:\\\\RedM\\\\RedM.app\\\\\"\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\CitizenFX\\RedM]\n"
        "\"Last Run Location\"=\"D:\\\\Other\"\n\n"
        "[hkey_classes_root\\redm\\shell\\open\\command]\n"
        "@=\"C:\\\\RedM\\\\RedM.exe %1\"\n");
    // In the file's text a doubled backslash stands for one, so the stored value ends in a single
    // backslash.
    EXPECT_EQ(read(RegistryHive::current_user, "SOFTWARE\\citizenfx\\REDM", "last run location"), "C:\\RedM\\RedM.app\\");
    EXPECT_EQ(read(RegistryHive::local_machine, "Software\\CitizenFX\\RedM", "Last Run Location"), "D:\\Other");
    EXPECT_EQ(read(RegistryHive::classes_root, "redm\\shell\\open\\command", ""), "C:\\RedM\\RedM.exe %1");
    // A key is found only under its own hive and exact path: no hive sees another's keys, and no
    // deeper path exists.
    EXPECT_FALSE(RegistryKey::open(RegistryHive::classes_root, "Software\\CitizenFX\\RedM"));
    EXPECT_FALSE(RegistryKey::open(RegistryHive::current_user, "Software\\CitizenFX\\RedM\\Deeper"));
    // A key exists as the parent of a key in the file, without values of its own.
    auto parent = RegistryKey::open(RegistryHive::current_user, "Software\\CitizenFX");
    ASSERT_TRUE(parent);
    EXPECT_FALSE(parent->read_text("Last Run Location"));
    // Path components match whole, so a prefix of a component names no key.
    EXPECT_FALSE(RegistryKey::open(RegistryHive::current_user, "Software\\Citizen"));
}

TEST(RegistryKeys, SectionsMergeAndLaterValuesWin)
{
    RegistryFixture registry;
    registry.write_export(
        "[HKEY_CURRENT_USER\\Software\\K]\n\"A\"=\"1\"\n\"B\"=\"1\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n\"A\"=\"other\"\n\n"
        "[HKEY_CURRENT_USER\\Software\\k]\n\"a\"=\"2\"\n\"C\"=\"3\"\n\n"
        "[-HKEY_CURRENT_USER\\Software\\K]\n\"B\"=\"ignored: under a deleted key\"\n");
    // Sections for the same path in any letter case merge, and a later value with the same name,
    // in any case, replaces the earlier one. The deleting section removes none of the key's
    // earlier values and adds none of its own.
    EXPECT_EQ(read(RegistryHive::current_user, "Software\\K", "A"), "2");
    EXPECT_EQ(read(RegistryHive::current_user, "Software\\K", "B"), "1");
    EXPECT_EQ(read(RegistryHive::current_user, "Software\\K", "C"), "3");
}

TEST(RegistryFileEncodings, UTF16AndUTF8ReadTheSame)
{
    // Each encoding carries the same text, and letter case must fold for the accented letters in
    // key and value names alike.
    for (auto encoding : {RegistryFixture::Encoding::utf16le_bom, RegistryFixture::Encoding::utf8,
                          RegistryFixture::Encoding::utf8_bom}) {
        RegistryFixture registry;
        registry.write_export("[HKEY_CURRENT_USER\\Software\\Ação]\n\"Versão\"=\"3.6.2 — final\"\n", encoding);
        EXPECT_EQ(read(RegistryHive::current_user, "Software\\AÇÃO", "versão"), "3.6.2 — final")
            << static_cast<int>(encoding);
    }
}

TEST(RegistryFile, IsReadAnewOnEveryOpen)
{
    RegistryFixture registry;
    registry.write_export("[HKEY_CURRENT_USER\\Software\\K]\n\"V\"=\"old\"\n");
    auto before = RegistryKey::open(RegistryHive::current_user, "Software\\K");
    // Rewriting the file after the key is open changes only later opens.
    registry.write_export("[HKEY_CURRENT_USER\\Software\\K]\n\"V\"=\"new\"\n");
    EXPECT_EQ(before->read_text("V"), "old");  // an open key keeps what it read
    EXPECT_EQ(read(RegistryHive::current_user, "Software\\K", "V"), "new");
}

// Counts the times the file is opened, as the kernel sees them.
class OpenCounter {
public:
    // Non-blocking, so take can drain the pending events and stop when none remain. The watch
    // covers only open events on the one file.
    explicit OpenCounter(const std::string& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        ::inotify_add_watch(fd_, file.c_str(), IN_OPEN);
    }
    ~OpenCounter() { ::close(fd_); }
    // Reads every queued event. Each record is an inotify_event followed by len bytes of name, so
    // the offset moves past both. On an empty queue the non-blocking read returns -1, which ends
    // the loop.
    int take()
    {
        int opens = 0;
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got; at += static_cast<ssize_t>(sizeof(inotify_event)) +
                                                 reinterpret_cast<inotify_event*>(buffer + at)->len)
                if (reinterpret_cast<inotify_event*>(buffer + at)->mask & IN_OPEN) ++opens;
        return opens;
    }

private:
    // The inotify descriptor, closed by the destructor.
    int fd_;
};

TEST(RegistryFile, AnUnchangedFileIsReadOnceAndARewrittenOneAgain)
{
    RegistryFixture registry;
    registry.write_export("[HKEY_CURRENT_USER\\Software\\K]\n\"V\"=\"old\"\n");
    // A file written within the file system's clock tick is read on every
    // open until that tick has passed: only then can its stamp be trusted.
    ASSERT_TRUE(testing::eventually([&] { return read_regular_file(registry.file()).value().settled; }));
    // Created only after the settled wait, so opens made during that wait are not counted.
    OpenCounter opens(registry.file());
    int read_times = 0;
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(read(RegistryHive::current_user, "Software\\K", "V"), "old");
        read_times += opens.take();  // taken at once: the kernel merges repeated events
    }
    // Seven reads open the file only once, so the later opens reuse what the first one parsed.
    EXPECT_EQ(read_times, 1);

    // The same size, the same place: only the change time tells.
    registry.write_export("[HKEY_CURRENT_USER\\Software\\K]\n\"V\"=\"new\"\n");
    // Drops the open events caused by the rewrite itself, so only the read's opens count next.
    opens.take();
    EXPECT_EQ(read(RegistryHive::current_user, "Software\\K", "V"), "new");
    // The rewrite is noticed and the file is read again.
    EXPECT_GE(opens.take(), 1);
}

TEST(RegistryFile, HostileFilesAreAnEmptyRegistry)
{
    // Each kind of hostile file must leave even the Software key unopened.
    for (testing::HostileKind kind : testing::all_hostile_kinds()) {
        SCOPED_TRACE(testing::hostile_kind_name(kind));
        RegistryFixture registry;
        testing::make_hostile(registry.file(), kind);
        EXPECT_FALSE(RegistryKey::open(RegistryHive::current_user, "Software"));
    }
}

TEST(RegistryFile, LongContinuationsAreReadInLinearTime)
{
    struct Case {
        const char* what;
        std::string lines;  // after the key
        const char* value;
        std::size_t expected_size;
    };
    const std::size_t lines = 300'000;
    // 300,000 lines of "41,00," each ending in a backslash, then a final 00,00. Each 41,00 is one
    // UTF-16 A and the last pair is the dropped NUL, so the text is 300,000 letters long.
    std::string hex = "\"V\"=hex(2):";
    for (std::size_t i = 0; i < lines; ++i) hex += "  41,00,\\\n";
    hex += "  00,00\n";
    // Two million blanks, then 300,000 lines holding only a backslash, all forming one logical
    // line that ends in the V value. The blanks before it are passed over, so V reads as "end",
    // which is three letters.
    std::string blanks(2'000'000, ' ');
    blanks += "\\\n";
    for (std::size_t i = 0; i < lines; ++i) blanks += "\\\n";
    blanks += "\"V\"=\"end\"\n";
    const Case cases[] = {
        {"a hex value over 300,000 lines", hex, "V", lines},
        {"a line of blanks that goes on over 300,000 lines", blanks, "V", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegistryFixture registry;
        registry.write_export("[HKEY_CURRENT_USER\\Software\\K]\n" + c.lines, RegistryFixture::Encoding::utf8);
        // Makes sure the input is large enough that a parse rereading the line on each
        // continuation would show in the time taken.
        ASSERT_GT(std::filesystem::file_size(registry.file()), 2'800'000u);
        // Linear work takes a fraction of a second even under a sanitizer; a
        // parse that reads the line again for every continuation takes minutes.
        const auto started = std::chrono::steady_clock::now();
        const auto value = read(RegistryHive::current_user, "Software\\K", c.value);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        ASSERT_TRUE(value);
        EXPECT_EQ(value->size(), c.expected_size);
    }
}

TEST(RegistryFile, NoFileMeansAnEmptyRegistry)
{
    // Whether the variable is unset, points at no file, or is empty, the registry is empty.
    testing::EnvOverride env;
    env.unset("KESTROVE_REGISTRY_FILE");
    EXPECT_FALSE(RegistryKey::open(RegistryHive::current_user, "Software"));
    env.set("KESTROVE_REGISTRY_FILE", "/nonexistent/registry.reg");
    EXPECT_FALSE(RegistryKey::open(RegistryHive::current_user, "Software"));
    env.set("KESTROVE_REGISTRY_FILE", "");
    EXPECT_FALSE(RegistryKey::open(RegistryHive::current_user, "Software"));
}

// Each case is a whole file's text, with or without a header.
struct MalformedCase {
    const char* what;
    std::string text;
    std::optional<std::string> expected;  // HKCU\Software\K value "V"
};

TEST(RegistryFile, MalformedInputGivesAnEmptyOrPartialRegistry)
{
    const std::string key = "[HKEY_CURRENT_USER\\Software\\K]\n";
    const std::string header = "Windows Registry Editor Version 5.00\n";
    // Only the header given here starts a readable file, and REGEDIT4 does not. Broken lines are
    // skipped one by one and a later V is still read. A backslash at the very end loses only the
    // unfinished value. Comments starting with ';' may be indented. The NUL case gives std::string
    // a length so the text keeps the NUL, where a plain C string would end, and the value must
    // keep it too.
    const MalformedCase cases[] = {
        {"no header", key + "\"V\"=\"x\"\n", std::nullopt},
        {"the old REGEDIT4 header", "REGEDIT4\n" + key + "\"V\"=\"x\"\n", std::nullopt},
        {"empty file", "", std::nullopt},
        {"header only", header, std::nullopt},
        {"values before any key", header + "\"V\"=\"x\"\n", std::nullopt},
        {"a key without its closing bracket", header + "[HKEY_CURRENT_USER\\Software\\K\n\"V\"=\"x\"\n", std::nullopt},
        {"an unknown hive", header + "[HKEY_USERS\\Software\\K]\n\"V\"=\"x\"\n", std::nullopt},
        {"broken lines are skipped, later ones read",
         header + key + "\"V\n\"W\"=hex(2):zz\n=\"x\"\n\"V\"\n\"V\"=\"good\"\n", "good"},
        {"a backslash at the end of the file", header + key + "\"V\"=\"x\"\n\"W\"=hex(2):41,00,\\", "x"},
        {"comments and blank lines", header + "; comment\n\n" + key + "  ; another\n\"V\"=\"x\"\n", "x"},
        {"a NUL byte inside a line", header + key + std::string("\"V\"=\"a\0b\"\n", 11), std::string("a\0b", 3)},
    };
    for (const auto& test_case : cases) {
        RegistryFixture registry;
        // Written as UTF-8 from the text as given, so a header is present only where the case
        // includes one.
        registry.write(test_case.text, RegistryFixture::Encoding::utf8);
        EXPECT_EQ(read(RegistryHive::current_user, "Software\\K", "V"), test_case.expected) << test_case.what;
    }
}

TEST(RegistryFile, TruncatedUTF16IsReadUpToTheCut)
{
    RegistryFixture registry;
    registry.write_export("[HKEY_CURRENT_USER\\Software\\K]\n\"V\"=\"kept\"\n\"W\"=\"cut here\"\n");
    // Reads the raw bytes of the UTF-16 file so the cut can fall inside a character.
    std::string bytes = testing::read_file(registry.file());
    testing::write_file(registry.file(), bytes.substr(0, bytes.size() - 9));  // an odd cut inside "W"
    EXPECT_EQ(read(RegistryHive::current_user, "Software\\K", "V"), "kept");
    // The cut removes W's closing quote, so W is skipped, while V, which comes before the cut,
    // stays.
    EXPECT_FALSE(read(RegistryHive::current_user, "Software\\K", "W"));
}

}  // namespace
}  // namespace kestrove::platform
