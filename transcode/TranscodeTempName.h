// The names of the temporary files that destinations are written under.
#pragma once

#include "platform/Text.h"
#include "platform/Types.h"

// Temporary names end so; the part before is the destination's name and a
// tag unique to the writer: "NAME.<process>-<count>.tarnzip-partial".
extern const WCHAR TRANSCODE_TEMP_SUFFIX[];
// A fresh temporary name for a destination (the same length each time).
TzString TranscodeTempPath(const WCHAR* pszTarget);
// The destination's name a temporary name stands for (the older form,
// "NAME.tarnzip-partial", too); FALSE for any other name.
BOOL TranscodeTempTarget(const WCHAR* pszName, TzString* pTarget);
