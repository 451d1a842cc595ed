#include "transcode/SourceRemoval.h"

#include "transcode/TranscodeTempName.h"
#include "platform/FileSystem.h"

namespace {

const WCHAR TRANSCODE_KEPT_SUFFIX[] = TZTEXT(".tarnzip-kept");

// A name beside pszSource for the file while it is looked at: the writer's
// tag of a temporary name, with a suffix of its own, so that a cleaner of
// stale temporaries never takes it.
TzString AsideName(const WCHAR* pszSource)
{
    TzString name = TranscodeTempPath(pszSource);
    name.resize(name.size() - TzStrLen(TRANSCODE_TEMP_SUFFIX));
    return name + TRANSCODE_KEPT_SUFFIX;
}

TranscodeRemoval Refused(long* plOsError)
{
    *plOsError = TzLastOsError();
    return TRANSCODE_REMOVE_FAILED;
}

// The file goes back under its name, unless another took it meanwhile.
void PutBack(const TzString& aside, const WCHAR* pszSource, TzString* pAside)
{
    if (!TzRenameNoReplace(aside.c_str(), pszSource) && pAside)
        *pAside = aside;
}

} // namespace

TranscodeRemoval TranscodeRemoveSource(const WCHAR* pszSource, const TzFileInfo& copied, long* plOsError,
                                       TzString* pAside)
{
    *plOsError = 0;
    if (pAside)
        pAside->clear();
    TzFileInfo now;
    if (!TzGetFileInfo(pszSource, &now, TRUE))
        return TzPathExists(pszSource) ? Refused(plOsError) : TRANSCODE_REMOVE_GONE;
    const TzString aside = AsideName(pszSource);
    if (!TzRenameNoReplace(pszSource, aside.c_str()))
        return TzPathExists(pszSource) ? Refused(plOsError) : TRANSCODE_REMOVE_GONE;
    // What was moved is what is judged: whatever takes the name from now
    // on is not touched.
    TzFileInfo moved;
    if (TzGetFileInfo(aside.c_str(), &moved, TRUE) && TzSameFileState(moved, copied)) {
        if (TzDeleteFile(aside.c_str()))
            return TRANSCODE_REMOVED;
        *plOsError = TzLastOsError();
        PutBack(aside, pszSource, pAside);
        return TRANSCODE_REMOVE_FAILED;
    }
    PutBack(aside, pszSource, pAside);
    return TzSameFile(moved, copied) ? TRANSCODE_REMOVE_CHANGED : TRANSCODE_REMOVE_REPLACED;
}
