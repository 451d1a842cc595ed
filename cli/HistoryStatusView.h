// The text and JSON of "tarnzip history status": a calendar per group, the
// totals, and the same facts as JSON for scripts.
#pragma once

#include "history/HistoryFolder.h"

#include <string>

// "2015-03-05".
std::string IsoDate(const HistoryDate& date);
// "0A".
std::string GroupText(int nGroup);

// One calendar per group (a row per week from Monday, a glyph per day,
// months labelled, the group's odd names below it), then the legend. With
// bColour, ANSI colours mark the glyphs.
std::string RenderHistoryCalendar(const CHistoryFolder& folder, bool bColour);
// The days of each state, the bytes, the ratio, the oldest plain day, what
// the compression job would take (when asked) and the newest archive.
std::string RenderHistoryTotals(const CHistoryFolder& folder);
// An object with "days" (one per day and group of the range), "odd_names"
// and "totals".
std::string RenderHistoryStatusJson(const CHistoryFolder& folder);
