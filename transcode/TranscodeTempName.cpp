/*
 * Builds temporary names from a destination's name, a process and count tag and a fixed suffix,
 * and takes them apart again; both directions must agree on the tag's layout.
 */
#include "transcode/TranscodeTempName.h"

#include "platform/System.h"

#include <atomic>

namespace {

// Temporary names made by this process so far.
std::atomic<unsigned> g_nTempCount {0};

// A temporary name's tag, as TranscodeTempPath writes it: ".xxxxxxxx-xxxxxxxx".
constexpr size_t TRANSCODE_TAG_CHARS = 18;

// Reads 18 characters without looking for an end, so the caller checks the length first.
bool IsTempTag(const WCHAR* p)
{
    for (size_t i = 0; i < TRANSCODE_TAG_CHARS; ++i) {
        const WCHAR c = p[i];
        if (!(i == 0 ? c == '.' : i == 9 ? c == '-' : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

} // namespace

const WCHAR TRANSCODE_TEMP_SUFFIX[] = TZTEXT(".tarnzip-partial");

TzString TranscodeTempPath(const WCHAR* pszTarget)
{
    WCHAR szTag[32];
    // Padding keeps the tag's length fixed: process 4660 with its first name gives
    // ".00001234-00000001".
    TzFormat(szTag, 32, ".%08x-%08x", (unsigned)TzProcessId(), g_nTempCount.fetch_add(1) + 1);
    return TzString(pszTarget ? pszTarget : TZTEXT("")) + szTag + TRANSCODE_TEMP_SUFFIX;
}

BOOL TranscodeTempTarget(const WCHAR* pszName, TzString* pTarget)
{
    const TzString name(pszName ? pszName : TZTEXT(""));
    const size_t nSuffix = TzStrLen(TRANSCODE_TEMP_SUFFIX);
    if (name.size() <= nSuffix || name.compare(name.size() - nSuffix, nSuffix, TRANSCODE_TEMP_SUFFIX) != 0)
        return FALSE;
    TzString stem = name.substr(0, name.size() - nSuffix);
    // A stem that is nothing but a tag is kept whole, so the target is never empty.
    if (stem.size() > TRANSCODE_TAG_CHARS && IsTempTag(stem.c_str() + stem.size() - TRANSCODE_TAG_CHARS))
        stem.resize(stem.size() - TRANSCODE_TAG_CHARS);
    *pTarget = stem;
    return TRUE;
}
