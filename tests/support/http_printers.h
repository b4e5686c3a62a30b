// Readable gtest output for the HTTP layer's values.
#pragma once

#include <ostream>

#include "http/http.h"

namespace kestrove::http {

inline void PrintTo(const Failure& failure, std::ostream* out)
{
    static constexpr const char* steps[] = {"build", "send", "status", "body"};
    *out << steps[static_cast<int>(failure.step)] << ": \"" << failure.description << "\"";
}

}  // namespace kestrove::http
