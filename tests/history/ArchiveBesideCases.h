// An archive already under the name a history file compresses to, in every
// shape the compression job must judge: what it may replace, and what it
// must keep with the history file. The job's own tests, the plug-in's and
// the tool's run the same table.
#pragma once

#include "HistoryFixtures.h"

#include "history/HistoryJobs.h"

#include <tarnzip/tarnzip.h>

#include <string>
#include <vector>

struct ArchiveBesideCase {
    std::string what;
    Bytes archive, history;
    HistoryKeepReason nKeep; // NONE: the history file goes and the archive holds its bytes
};

inline Bytes PackedHistory(const Bytes& data)
{
    return tarnzip::encode(data, tarnzip::Codec::lzw);
}

inline void PutLe32(Bytes& bytes, size_t nAt, uint32_t nValue)
{
    for (int i = 0; i < 4; ++i)
        bytes[nAt + i] = (uint8_t)(nValue >> (8 * i));
}

inline std::vector<ArchiveBesideCase> ArchiveBesideCases(const Bytes& day)
{
    const Bytes half(day.begin(), day.begin() + (long)day.size() / 2);
    Bytes other = day;
    other[other.size() / 3] ^= 0x55;
    const Bytes packedDay = PackedHistory(day), packedHalf = PackedHistory(half), packedOther = PackedHistory(other);
    const Bytes cut(packedDay.begin(), packedDay.begin() + (long)packedDay.size() / 2);
    Bytes trailing = packedDay;
    trailing.push_back(0);
    trailing.push_back(0x5A);
    // The header's payload size one byte short of the stream's.
    Bytes longPayload = packedDay;
    PutLe32(longPayload, 12, (uint32_t)(packedDay.size() - 16 - 1));
    // The header names half the data the stream holds; the stream runs on.
    Bytes namesHalf = packedDay;
    PutLe32(namesHalf, 8, (uint32_t)half.size());
    return {
        {"no header", BytesOf("not a container, no header at all"), half, HISTORY_KEEP_ARCHIVE_DAMAGED},
        {"trailing bytes", trailing, day, HISTORY_KEEP_ARCHIVE_DAMAGED},
        {"short payload", cut, half, HISTORY_KEEP_ARCHIVE_DAMAGED},
        {"long payload", longPayload, day, HISTORY_KEEP_ARCHIVE_DAMAGED},
        {"header naming half the data", namesHalf, half, HISTORY_KEEP_ARCHIVE_DAMAGED},
        {"empty history file beside a damaged archive", cut, {}, HISTORY_KEEP_ARCHIVE_DAMAGED},
        {"a whole archive holding more", packedDay, half, HISTORY_KEEP_ARCHIVE_MORE},
        {"empty history file beside a whole archive", packedDay, {}, HISTORY_KEEP_ARCHIVE_MORE},
        {"a whole archive holding other bytes", packedOther, day, HISTORY_KEEP_ARCHIVE_OTHER},
        {"a whole archive holding more, and other bytes", packedOther, half, HISTORY_KEEP_ARCHIVE_OTHER},
        {"a whole archive the history file grew from", packedHalf, day, HISTORY_KEEP_NONE},
        {"a whole archive of the same bytes", packedDay, day, HISTORY_KEEP_NONE},
    };
}
