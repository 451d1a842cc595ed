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

// A small folder for the status view's golden output, of the same pinned
// "now": group 0A archived from 20 February, a missing day (2 March), a
// damaged archive (25 February, cut by a byte), a day held only by a
// lower-case name (5 March), one only by a name dated a year ahead
// (0A160303.hst, which the jobs take for 3 March 2015), plain files from 11
// March; a name past its month's end. Group 0B begins later, on 1 March,
// with a name of 11 characters, then archives, a name of 13 characters on
// 17 March and today's file.
inline void WriteStatusGoldenFixture(const ScratchFolder& folder)
{
    auto write = [&](const std::string& name, const std::string& stem) {
        const Bytes data = HistoryContent(stem);
        WriteWholeFile(folder / name, name.back() == 'z' ? Archive(data) : data);
    };
    for (int nDay = 20; nDay <= 28; ++nDay)
        write(HistoryName(0x0A, 2015, 2, nDay, ".hsz"), HistoryName(0x0A, 2015, 2, nDay));
    for (int nDay = 1; nDay <= 10; ++nDay)
        if (nDay != 2 && nDay != 3 && nDay != 5)
            write(HistoryName(0x0A, 2015, 3, nDay, ".hsz"), HistoryName(0x0A, 2015, 3, nDay));
    for (int nDay = 11; nDay <= 18; ++nDay)
        write(HistoryName(0x0A, 2015, 3, nDay), HistoryName(0x0A, 2015, 3, nDay));
    Bytes cut = ReadWholeFile(folder / "0A150225.hsz");
    cut.pop_back();
    WriteWholeFile(folder / "0A150225.hsz", cut);
    write("0a150305.hsz", "0a150305.hst");
    write("0A160303.hst", "0A160303.hst");
    WriteWholeFile(folder / "0A150231.hst", BytesOf("31 February"));

    write("0B15031.hst", "0B15031.hst");
    for (int nDay = 2; nDay <= 16; ++nDay)
        write(HistoryName(0x0B, 2015, 3, nDay, ".hsz"), HistoryName(0x0B, 2015, 3, nDay));
    write("0B1503171.hst", "0B1503171.hst");
    write("0B150318.hst", "0B150318.hst");
}
