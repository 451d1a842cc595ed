// The user's default locale identifier, on every platform.
#pragma once

#include "platform/Types.h"

// What Windows reports for a locale that has no identifier of its own.
constexpr LCID LOCALE_WITHOUT_ID = 0x1000;

// Windows gives the identifier itself. On POSIX the culture name of the
// locale variables (platform/System.h) is looked up in the culture table:
// "de_DE.UTF-8" gives 0x0407; "C", "POSIX" and no setting give 0x0409; a
// name without a row gives LOCALE_WITHOUT_ID, as Windows reports a custom
// locale.
LCID UserDefaultLcid();
