// The text and JSON of "tarnzip history verify".
#pragma once

#include "history/HistoryVerify.h"

#include <string>

// A line per archive that is not whole, then the summary.
std::string RenderVerifyReport(const std::vector<HistoryVerifyItem>& items);
// An object with "archives" (one per archive tested) and "totals".
std::string RenderVerifyJson(const std::vector<HistoryVerifyItem>& items);
