// TranscodeRemoveSource: a source removed once its copy is complete, only
// if it is still the file that was copied.
#pragma once

#include "platform/File.h"
#include "platform/Text.h"
#include "platform/Types.h"

enum TranscodeRemoval {
    TRANSCODE_REMOVED,
    TRANSCODE_REMOVE_GONE,     // nothing is under the name any more
    TRANSCODE_REMOVE_REPLACED, // another file took the name since the copy: kept
    TRANSCODE_REMOVE_CHANGED,  // the same file, but changed since it was read: kept
    TRANSCODE_REMOVE_FAILED,   // the system refused (*plOsError); the file is kept
};

// Removes the file under pszSource (a link as a name) if it is the file
// copied, of the size and time it had then. The file is first moved to a
// name of its own and looked at there, so a file that takes the source's
// name at any moment is never the one removed; one that is not the copied
// file goes back (or stays under the name beside it, "NAME.<tag>.tarnzip-kept",
// when its own name was taken again meanwhile: *pAside is that name, else
// empty).
TranscodeRemoval TranscodeRemoveSource(const WCHAR* pszSource, const TzFileInfo& copied, long* plOsError,
                                       TzString* pAside = nullptr);
