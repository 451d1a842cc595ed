// The history name and date parsers under any text: file names as the
// search yields them, the job's start date text, any group and time.
//
// Checks, beyond the sanitizers: every result fits its buffer and is
// terminated; a date the conversion accepts is a valid one; a pattern built for a group and a day names that day again; an
// extension changes only when the name ends exactly in it.
#include "FuzzSupport.h"

#include "history/HistoryNames.h"
#include "platform/LocalTime.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>

namespace {

// A fixed "now" keeps runs reproducible: 1 July 2024, 12:00 UTC.
constexpr int64_t FUZZ_NOW = 1719835200;
constexpr size_t FUZZ_PATTERN_CHARS = 80;

TzString TakeText(FuzzedDataProvider& input, size_t nMaxChars)
{
    std::vector<uint8_t> bytes = input.ConsumeBytes<uint8_t>(input.ConsumeIntegralInRange<size_t>(0, nMaxChars * 2));
    return FuzzText(bytes.data(), bytes.size(), nMaxChars);
}

void CheckTerminatedWithin(const WCHAR* psz, size_t nCap)
{
    FUZZ_CHECK(std::find(psz, psz + nCap, (WCHAR)0) != psz + nCap);
}

void CheckName(const TzString& name)
{
    const HistoryDate date = DateFromHistoryName(name.c_str());
    FUZZ_CHECK(date.nMonth >= 0 && date.nMonth <= 99 && date.nDay >= 0 && date.nDay <= 99);
    FUZZ_CHECK(date.nYear >= HISTORY_FIRST_YEAR && date.nYear <= HISTORY_LAST_YEAR);
    int64_t t = 0;
    if (LocalMidnight(date, FUZZ_NOW, &t)) {
        FUZZ_CHECK(IsValidHistoryDate(date));
    }

    static const WCHAR* const ext[2] = {HISTORY_EXT_PLAIN, HISTORY_EXT_COMPRESSED};
    for (int i = 0; i < 2; ++i) {
        TzString result = TZTEXT("untouched");
        const BOOL bChanged = ChangeHistoryExtension(name.c_str(), ext[i], ext[1 - i], &result);
        const bool bEndsInIt = name.size() >= 4 && name.compare(name.size() - 4, 4, ext[i]) == 0;
        FUZZ_CHECK(!!bChanged == bEndsInIt);
        if (bChanged)
            FUZZ_CHECK(result == name.substr(0, name.size() - 4) + ext[1 - i]);
        else
            FUZZ_CHECK(result == TZTEXT("untouched"));
    }
}

void CheckDateText(const TzString& text)
{
    HistoryDate date;
    if (!DateFromText(text.c_str(), &date)) {
        FUZZ_CHECK(text.size() < 7);
        return;
    }
    FUZZ_CHECK(text.size() >= 7);
    int64_t t = 0;
    if (LocalMidnight(date, FUZZ_NOW, &t)) {
        FUZZ_CHECK(IsValidHistoryDate(date));
    }
}

void CheckPatterns(int nGroup, int64_t t, size_t nCap)
{
    WCHAR sz[FUZZ_PATTERN_CHARS];
    std::fill(sz, sz + FUZZ_PATTERN_CHARS, (WCHAR)0x7777);
    if (AgedHistoryPattern(nGroup, sz, nCap)) {
        FUZZ_CHECK(nGroup <= HISTORY_MAX_GROUP);
        CheckTerminatedWithin(sz, nCap);
    }
    FUZZ_CHECK(std::all_of(sz + nCap, sz + FUZZ_PATTERN_CHARS, [](WCHAR c) { return c == 0x7777; }));

    std::fill(sz, sz + FUZZ_PATTERN_CHARS, (WCHAR)0x7777);
    if (HistoryPattern(nGroup, t, sz, nCap)) {
        FUZZ_CHECK(nGroup <= HISTORY_MAX_GROUP);
        CheckTerminatedWithin(sz, nCap);
        const TzString pattern = sz;
        FUZZ_CHECK(pattern.size() == 12);
        FUZZ_CHECK(pattern.compare(8, 4, HISTORY_EXT_COMPRESSED) == 0);
        // The name's date stamp is the local date of t.
        TzDateTime local;
        FUZZ_CHECK(TzLocalTime(t, &local));
        const HistoryDate date = DateFromHistoryName(sz);
        FUZZ_CHECK(date.nYear == local.nYear && date.nMonth == local.nMonth && date.nDay == local.nDay);
    }
    FUZZ_CHECK(std::all_of(sz + nCap, sz + FUZZ_PATTERN_CHARS, [](WCHAR c) { return c == 0x7777; }));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    FuzzedDataProvider input(pData, nSize);
    const int nGroup = input.ConsumeIntegral<int>();
    const int64_t t = input.ConsumeIntegral<int64_t>();
    const size_t nCap = input.ConsumeIntegralInRange<size_t>(1, FUZZ_PATTERN_CHARS / 2);
    const TzString name = TakeText(input, 64);
    const TzString text = TakeText(input, 64);

    CheckName(name);
    CheckDateText(text);
    CheckPatterns(nGroup, t, nCap);
    return 0;
}
