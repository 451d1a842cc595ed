// The text and JSON of "tarnzip history verify".
#pragma once

#include <tarnzip/history.h>

#include <string>

enum VerifyDetail {
    VERIFY_PROBLEMS,             // a line per archive that is not whole (-q)
    VERIFY_PROBLEMS_AND_SUMMARY, // then the summary
    VERIFY_EVERY_ARCHIVE,        // a line per archive, the summary, and the bytes read in dSeconds (-v)
};

std::string RenderVerifyReport(const std::vector<tarnzip::history::VerifyResult>& items,
                               VerifyDetail nDetail = VERIFY_PROBLEMS_AND_SUMMARY, double dSeconds = 0);
// An object with "archives" (one per archive tested) and "totals".
std::string RenderVerifyJson(const std::vector<tarnzip::history::VerifyResult>& items);
