#include "locale/UserLocale.h"

#include "locale/CultureTable.h"
#include "platform/System.h"

namespace {
// Longer than any culture name the table holds.
constexpr size_t USER_LOCALE_NAME_CHARS = 64;
} // namespace

LCID UserDefaultLcid()
{
    LCID lcid;
    WCHAR szName[USER_LOCALE_NAME_CHARS];
    TzGetUserLocale(&lcid, szName, USER_LOCALE_NAME_CHARS);
    if (lcid)
        return lcid;
    lcid = LcidFromCultureName(szName);
    return lcid ? lcid : LOCALE_WITHOUT_ID;
}
