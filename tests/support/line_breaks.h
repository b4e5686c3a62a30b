// Every kind of line break a served text may hold, for the tests of what a
// one-line text shows of them.
#pragma once

namespace kestrove::testing {

struct LineBreak {
    const char* name;
    const char* text;  // UTF-8
};

inline constexpr LineBreak line_breaks[] = {
    {"LF", "\n"},  {"CR", "\r"},       {"CR LF", "\r\n"},         {"VT", "\v"},
    {"FF", "\f"}, {"NEL", "\u0085"}, {"line separator", "\u2028"}, {"paragraph separator", "\u2029"},
};

}  // namespace kestrove::testing
