// The statistics as the launcher writes and shows them: the stats.json cache
// and the thousands-grouped numbers of the statistics cards.
#pragma once

#include <string>

#include "records/records.h"

namespace kestrove {

// One line, no blanks, no line end: the seven fields in field order.
std::string write_stats_json(const ScoreboardTotals& totals);

// Rounded half away from zero, saturated to 64 bits (not a number: 0),
// digits grouped by three with ".": 1234567 gives "1.234.567".
std::string format_thousands(double value);

// The played time of the card under "horas de RP": the API counts minutes,
// the card shows whole hours, rounded like format_thousands.
std::string format_play_time_hours(double minutes);

}  // namespace kestrove
