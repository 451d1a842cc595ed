// Helpers of the history tests: dates relative to a pinned "now", history
// files in a scratch folder, a job record, an observer that records what a
// job did, and a fixed time zone with daylight saving time.
#pragma once

#include "TestSupport.h"

#include "history/HistoryJobs.h"
#include "history/HistoryNames.h"
#include "platform/LocalTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

inline int64_t LocalTimeOf(int nYear, int nMonth, int nDay, int nHour = 0, int nMinute = 0, int nSecond = 0)
{
    TzDateTime local;
    local.nYear = nYear;
    local.nMonth = nMonth;
    local.nDay = nDay;
    local.nHour = nHour;
    local.nMinute = nMinute;
    local.nSecond = nSecond;
    int64_t t = 0;
    EXPECT_TRUE(TzMakeLocalTime(local, &t));
    return t;
}

inline TzDateTime LocalOf(int64_t t)
{
    TzDateTime local;
    EXPECT_TRUE(TzLocalTime(t, &local));
    return local;
}

// Noon of today, as the clock says: far enough from midnight that an hour
// of daylight saving time moves no date.
inline int64_t TodayNoon()
{
    TzDateTime today = LocalOf(TzCurrentTime());
    return LocalTimeOf(today.nYear, today.nMonth, today.nDay, 12);
}

// The calendar date nDays before the local date of t.
inline TzDateTime DaysBefore(int64_t t, int nDays)
{
    TzDateTime local = LocalOf(t);
    return LocalOf(LocalTimeOf(local.nYear, local.nMonth, local.nDay - nDays, 12));
}

inline std::string HistoryName(int nGroup, const TzDateTime& date, const char* pszExt = ".hst")
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%02X%02d%02d%02d%s", (unsigned)nGroup, date.nYear % 100, date.nMonth, date.nDay,
                  pszExt);
    return sz;
}

inline std::string HistoryName(int nGroup, int nYear, int nMonth, int nDay, const char* pszExt = ".hst")
{
    TzDateTime date;
    date.nYear = nYear;
    date.nMonth = nMonth;
    date.nDay = nDay;
    return HistoryName(nGroup, date, pszExt);
}

// Record-like content, different for every name.
inline Bytes HistoryContent(const std::string& name)
{
    uint32_t nSeed = 0;
    for (char c : name)
        nSeed = nSeed * 31 + (uint8_t)c;
    Bytes data = RepetitiveText(3000 + nSeed % 5000);
    Bytes noise = PseudoRandomBytes(200, nSeed);
    data.insert(data.end(), noise.begin(), noise.end());
    return data;
}

// The job record's fields, with buffers of the record's sizes.
struct TestJob {
    WCHAR szPath[HISTORY_PATH_CHARS] = {};
    WCHAR szStartDate[HISTORY_DATE_CHARS] = {};
    HistoryJobRecord record;

    TestJob(const std::string& folder, int nGroup, int nDays, const std::string& startDate = "")
    {
        TzStrCopy(szPath, HISTORY_PATH_CHARS, TzFromUtf8(folder).c_str());
        TzStrCopy(szStartDate, HISTORY_DATE_CHARS, TzFromUtf8(startDate).c_str());
        record.pszPath = szPath;
        record.nPathChars = HISTORY_PATH_CHARS;
        record.pszStartDate = szStartDate;
        record.nGroup = nGroup;
        record.nDays = nDays;
    }
};

struct RecordedFile {
    std::string name;
    HistoryOutcome nOutcome;
    HistorySkipReason nSkip;
    TranscodeFailure nFailure;
};

// Each file the job reports as a line: its name, outcome and keep reason.
class CKeepLines : public CHistoryObserver {
public:
    void OnFile(const HistoryFileEvent& e) override
    {
        m_lines.push_back(TzToUtf8(e.pszName) + " outcome " + std::to_string(e.nOutcome) + " keep " +
                          std::to_string(e.nKeep));
    }
    void OnStop(HistoryStopReason, const WCHAR*) override {}
    std::vector<std::string> m_lines;
};

class CRecordingObserver : public CHistoryObserver {
public:
    void OnFile(const HistoryFileEvent& event) override
    {
        m_files.push_back({TzToUtf8(event.pszName), event.nOutcome, event.nSkip,
                           event.pResult ? event.pResult->nFailure : TRANSCODE_OK});
    }
    void OnStop(HistoryStopReason nReason, const WCHAR* pszDetail) override
    {
        m_stops.push_back(nReason);
        m_stopDetail = TzToUtf8(pszDetail);
    }
    // The names with the given outcome, in the order the job met them.
    std::vector<std::string> Names(HistoryOutcome nOutcome) const
    {
        std::vector<std::string> names;
        for (const RecordedFile& file : m_files)
            if (file.nOutcome == nOutcome)
                names.push_back(file.name);
        return names;
    }
    const RecordedFile* Find(const std::string& name) const
    {
        for (const RecordedFile& file : m_files)
            if (file.name == name)
                return &file;
        return nullptr;
    }

    std::vector<RecordedFile> m_files;
    std::vector<HistoryStopReason> m_stops;
    std::string m_stopDetail;
};

// Central European time for the life of a test. Skips the test when the
// platform's local time does not follow the zone's rules (no zone data, or
// a runtime that knows no such zone).
class BerlinTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* pszOld = std::getenv("TZ");
        m_old = std::string("TZ=") + (pszOld ? pszOld : "");
        static char szBerlin[] = "TZ=Europe/Berlin";
        putenv(szBerlin);
        tzset();
        // Summer time began on 29 March 2015 at 01:00 UTC and ended on 25
        // October 2015 at 01:00 UTC.
        TzDateTime before, after, autumn;
        if (!TzLocalTime(1427590799, &before) || !TzLocalTime(1427590800, &after) ||
            !TzLocalTime(1445734800, &autumn) || before.nHour != 1 || after.nHour != 3 || autumn.nHour != 2)
            GTEST_SKIP() << "the platform's local time does not follow Europe/Berlin";
    }
    void TearDown() override
    {
        // The environment keeps the text itself, so it lives on; the
        // environment points at szBerlin while it is replaced. An empty TZ
        // is UTC, and the other tests do not depend on the zone.
        static std::vector<char> s_restored;
        s_restored.assign(m_old.begin(), m_old.end());
        s_restored.push_back(0);
        putenv(s_restored.data());
        tzset();
    }

private:
    std::string m_old;
};
