// The text and JSON of "tarnzip history status": a calendar per group, the
// days to look at, the totals, and the same facts as JSON for scripts.
#pragma once

#include <tarnzip/history.h>

#include <string>

// Every line of the text is at most this many columns.
constexpr size_t HISTORY_VIEW_COLUMNS = 80;

// One calendar per group: a row per month, a column per day of the month
// under a ruler of day numbers, a glyph per day. A run of two or more whole
// months without a file is one row; in a range longer than a year, so is a
// run of two or more quiet months (every day of one state, nothing damaged
// or doubtful) before the latest twelve. Below each calendar, the missing
// days by date (runs as ranges), each damaged and doubtful day with its
// name and why, and the group's odd names; then the legend. With bColour,
// ANSI colours mark the glyphs.
std::string RenderHistoryCalendar(const tarnzip::history::Status& status, bool bColour);
// The days of each state, the bytes, the archives' share of their history
// files, the oldest plain day, what the compression job would take (when
// asked) and the newest archive.
std::string RenderHistoryTotals(const tarnzip::history::Status& status);
// An object with "days" (one per day and group of the range), "odd_names"
// and "totals"; names are written as JsonString writes them.
std::string RenderHistoryStatusJson(const tarnzip::history::Status& status);
