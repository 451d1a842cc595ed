// The culture names of Windows locale identifiers, as the language set-up
// uses them to pick the folder of a language library.
#pragma once

#include "platform/Types.h"

// The culture name of a locale identifier, matched as a whole 32-bit value
// (no masking of the sort identifier, no fall-back to the primary language).
// Several names are older forms ("zh-CHS", "sr-SP-Latn", "en-CB", "div").
// Never null: an identifier that is not in the table gives the empty text.
const WCHAR* CultureNameFromLcid(LCID lcid);

// The reverse: the identifier whose culture name equals pszName, letters
// compared without regard to case; 0 when no row has that name.
LCID LcidFromCultureName(const WCHAR* pszName);
