// A history folder that holds every state a folder view tells apart, dated
// relative to a pinned "now" (Wednesday 18 March 2015, noon) so that it
// never drifts.
//
// Group 0A: archives from 34 days back to 10 days back except two missing
// days, one day with both files, plain files since, and today's file; three
// odd names. Group 0B: an archive 34 days back, a gap of over four weeks,
// two archives at the end (the last beside its history file), nothing
// today, and a name whose extension is in capitals. One name holds no group.
#pragma once

#include "history/HistoryFixtures.h"

#include <tarnzip/tarnzip.h>

inline int64_t FixtureNow()
{
    return LocalTimeOf(2015, 3, 18, 12);
}

// The name of the file nDaysBack days before the fixture's today.
inline std::string FixtureName(int nGroup, int nDaysBack, const char* pszExt)
{
    return HistoryName(nGroup, DaysBefore(FixtureNow(), nDaysBack), pszExt);
}

inline Bytes Archive(const Bytes& data)
{
    return tarnzip::encode(data, tarnzip::Codec::lzw);
}

// Writes the day's history file, its archive, or both (of the same data).
inline void WriteFixtureDay(const ScratchFolder& folder, int nGroup, int nDaysBack, bool bPlain, bool bCompressed)
{
    const Bytes data = HistoryContent(FixtureName(nGroup, nDaysBack, ".hst"));
    if (bPlain)
        WriteWholeFile(folder / FixtureName(nGroup, nDaysBack, ".hst"), data);
    if (bCompressed)
        WriteWholeFile(folder / FixtureName(nGroup, nDaysBack, ".hsz"), Archive(data));
}

inline void WriteHistoryFolderFixture(const ScratchFolder& folder)
{
    for (int nBack = 34; nBack >= 10; --nBack)
        if (nBack != 22 && nBack != 15)
            WriteFixtureDay(folder, 0x0A, nBack, false, true);
    WriteFixtureDay(folder, 0x0A, 9, true, true);
    for (int nBack = 8; nBack >= 0; --nBack)
        WriteFixtureDay(folder, 0x0A, nBack, true, false);
    WriteWholeFile(folder / "0A151301.hst", BytesOf("month 13"));
    WriteWholeFile(folder / "0A150231.hst", BytesOf("31 February"));
    WriteWholeFile(folder / "0A150301.hsz.bak", BytesOf("not a history name"));

    WriteFixtureDay(folder, 0x0B, 34, false, true);
    WriteFixtureDay(folder, 0x0B, 2, false, true);
    WriteFixtureDay(folder, 0x0B, 1, true, true);
    WriteWholeFile(folder / "0B150314.HST", BytesOf("capitals"));
    WriteWholeFile(folder / "ZZ150310.hst", BytesOf("no group"));
}
