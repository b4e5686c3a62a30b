/*
 * Tests platform::fill_windows_environment, which sets each unset Windows variable from HOME,
 * USER, XDG_DATA_HOME, XDG_CONFIG_HOME and the host name. Each case clears all inputs and outputs
 * inside its own testing::EnvOverride, sets only the given ones, runs the fill, and compares every
 * Windows variable, where nullopt means it must stay unset. A variable that is already set, even
 * to an empty string, is kept as it is.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "env_override.h"
#include "platform/env.h"

namespace kestrove {
namespace {

using Variables = std::map<std::string, std::optional<std::string>>;

// These are both what the fill produces and what each case clears first, so the host's own values
// cannot leak into a case.
const char* const windows_variables[] = {"USERPROFILE", "LOCALAPPDATA",      "APPDATA",  "PROGRAMFILES",
                                         "PROGRAMFILES(X86)", "USERNAME", "COMPUTERNAME"};

std::string host_name()
{
    // The buffer starts zeroed and gethostname gets one byte less than its size, so the name stays
    // terminated even if it is cut short. A failure gives an empty name.
    char host[256] = {};
    return ::gethostname(host, sizeof host - 1) == 0 ? host : "";
}

std::optional<std::string> variable(const std::string& name)
{
    const char* value = std::getenv(name.c_str());
    // Returning nullopt tells an unset variable apart from one that is set to an empty string,
    // which the "an empty one too" case relies on.
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// What Windows would have given the process, made from the Linux
// equivalents; whatever is set already stays as it is.
TEST(FillWindowsEnvironment, FillsEachUnsetVariableFromItsLinuxEquivalent)
{
    const std::string host = host_name();
    // An empty host name would leave COMPUTERNAME with no value to expect.
    ASSERT_FALSE(host.empty());
    const struct {
        const char* name;
        Variables given;
        Variables filled;
    } cases[] = {
        {"a home, no XDG folders",
         {{"HOME", "/home/ana"}, {"USER", "ana"}},
         {{"USERPROFILE", "/home/ana"},
          {"LOCALAPPDATA", "/home/ana/.local/share"},
          {"APPDATA", "/home/ana/.config"},
          {"PROGRAMFILES", "/home/ana/.local/share/Programs"},
          {"PROGRAMFILES(X86)", "/home/ana/.local/share/Programs"},
          {"USERNAME", "ana"},
          {"COMPUTERNAME", host}}},
        {"the XDG folders",
         {{"HOME", "/home/ana"}, {"USER", "ana"}, {"XDG_DATA_HOME", "/dados"}, {"XDG_CONFIG_HOME", "/config"}},
         {{"USERPROFILE", "/home/ana"},
          {"LOCALAPPDATA", "/dados"},
          {"APPDATA", "/config"},
          {"PROGRAMFILES", "/home/ana/.local/share/Programs"},
          {"PROGRAMFILES(X86)", "/home/ana/.local/share/Programs"},
          {"USERNAME", "ana"},
          {"COMPUTERNAME", host}}},
        {"set ones kept, an empty one too",
         {{"HOME", "/home/ana"},
          {"USER", "ana"},
          {"USERPROFILE", "C:\\Users\\Ana"},
          {"LOCALAPPDATA", "/local"},
          {"APPDATA", ""},
          {"PROGRAMFILES", "/programas"},
          {"PROGRAMFILES(X86)", "/programas (x86)"},
          {"USERNAME", "joão"},
          {"COMPUTERNAME", "FAZENDA"}},
         {{"USERPROFILE", "C:\\Users\\Ana"},
          {"LOCALAPPDATA", "/local"},
          {"APPDATA", ""},
          {"PROGRAMFILES", "/programas"},
          {"PROGRAMFILES(X86)", "/programas (x86)"},
          {"USERNAME", "joão"},
          {"COMPUTERNAME", "FAZENDA"}}},
        {"no home: only what does not stand on it",
         {{"USER", "ana"}, {"XDG_DATA_HOME", "/dados"}},
         {{"USERPROFILE", std::nullopt},
          {"LOCALAPPDATA", "/dados"},
          {"APPDATA", std::nullopt},
          {"PROGRAMFILES", std::nullopt},
          {"PROGRAMFILES(X86)", std::nullopt},
          {"USERNAME", "ana"},
          {"COMPUTERNAME", host}}},
        {"no user",
         {{"HOME", "/home/ana"}},
         {{"USERPROFILE", "/home/ana"},
          {"LOCALAPPDATA", "/home/ana/.local/share"},
          {"APPDATA", "/home/ana/.config"},
          {"PROGRAMFILES", "/home/ana/.local/share/Programs"},
          {"PROGRAMFILES(X86)", "/home/ana/.local/share/Programs"},
          {"USERNAME", std::nullopt},
          {"COMPUTERNAME", host}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::EnvOverride env;
        for (const char* name : windows_variables) env.unset(name);
        for (const char* name : {"HOME", "USER", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) env.unset(name);
        // Only present values are set; a nullopt among the inputs leaves the variable cleared.
        for (const auto& [name, value] : c.given)
            if (value) env.set(name, *value);
        platform::fill_windows_environment();
        for (const auto& [name, value] : c.filled) EXPECT_EQ(variable(name), value) << name;
    }
}

}  // namespace
}  // namespace kestrove
