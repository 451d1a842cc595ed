/*
 * Translates between Windows locale identifiers and culture names, in both directions, over one
 * constant table. The rows are ordered by identifier, so going from identifier to name is a binary
 * search, while going from name to identifier walks the rows from the top. Both directions accept
 * exact rows only and answer a miss with a value that no row holds: the empty text or 0. The table
 * is never written, so the two lookups need no set-up and can be called in any order.
 */
#include "locale/CultureTable.h"

#include "platform/Text.h"

#include <algorithm>
#include <iterator>

namespace {

// A plain aggregate, so that the table can be written as brace pairs. The initialisers depend on
// the order of the two fields.
struct CultureRow {
    // The sort key of the table. A new row has to go in at its numeric place, or the binary search
    // can miss it or its neighbours. That is why zh-CHT (0x7C04) stands near the end, far from
    // zh-CHS (0x0004).
    LCID lcid;
    // Points at constant text that lasts as long as the program, so the lookup can hand the
    // pointer out without a copy.
    const WCHAR* pszName;
};

// Sorted by identifier: 66 primary-language identifiers, then 161 full
// language identifiers. 0x0C0A (Spanish, modern sort) is not a row; Spain is
// keyed by 0x040A alone.
// Four rows a line keep the table short enough to read.
// clang-format off
const CultureRow g_cultures[] = {
    {0x0001, TZTEXT("ar")}, {0x0002, TZTEXT("bg")}, {0x0003, TZTEXT("ca")}, {0x0004, TZTEXT("zh-CHS")},
    {0x0005, TZTEXT("cs")}, {0x0006, TZTEXT("da")}, {0x0007, TZTEXT("de")}, {0x0008, TZTEXT("el")},
    {0x0009, TZTEXT("en")}, {0x000A, TZTEXT("es")}, {0x000B, TZTEXT("fi")}, {0x000C, TZTEXT("fr")},
    {0x000D, TZTEXT("he")}, {0x000E, TZTEXT("hu")}, {0x000F, TZTEXT("is")}, {0x0010, TZTEXT("it")},
    {0x0011, TZTEXT("ja")}, {0x0012, TZTEXT("ko")}, {0x0013, TZTEXT("nl")}, {0x0014, TZTEXT("no")},
    {0x0015, TZTEXT("pl")}, {0x0016, TZTEXT("pt")}, {0x0018, TZTEXT("ro")}, {0x0019, TZTEXT("ru")},
    {0x001A, TZTEXT("hr")}, {0x001B, TZTEXT("sk")}, {0x001C, TZTEXT("sq")}, {0x001D, TZTEXT("sv")},
    {0x001E, TZTEXT("th")}, {0x001F, TZTEXT("tr")}, {0x0020, TZTEXT("ur")}, {0x0021, TZTEXT("id")},
    {0x0022, TZTEXT("uk")}, {0x0023, TZTEXT("be")}, {0x0024, TZTEXT("sl")}, {0x0025, TZTEXT("et")},
    {0x0026, TZTEXT("lv")}, {0x0027, TZTEXT("lt")}, {0x0029, TZTEXT("fa")}, {0x002A, TZTEXT("vi")},
    {0x002B, TZTEXT("hy")}, {0x002C, TZTEXT("az")}, {0x002D, TZTEXT("eu")}, {0x002F, TZTEXT("mk")},
    {0x0036, TZTEXT("af")}, {0x0037, TZTEXT("ka")}, {0x0038, TZTEXT("fo")}, {0x0039, TZTEXT("hi")},
    {0x003E, TZTEXT("ms")}, {0x003F, TZTEXT("kk")}, {0x0040, TZTEXT("ky")}, {0x0041, TZTEXT("sw")},
    {0x0043, TZTEXT("uz")}, {0x0044, TZTEXT("tt")}, {0x0046, TZTEXT("pa")}, {0x0047, TZTEXT("gu")},
    {0x0049, TZTEXT("ta")}, {0x004A, TZTEXT("te")}, {0x004B, TZTEXT("kn")}, {0x004E, TZTEXT("mr")},
    {0x004F, TZTEXT("sa")}, {0x0050, TZTEXT("mn")}, {0x0056, TZTEXT("gl")}, {0x0057, TZTEXT("kok")},
    {0x005A, TZTEXT("syr")}, {0x0065, TZTEXT("div")}, {0x0401, TZTEXT("ar-SA")}, {0x0402, TZTEXT("bg-BG")},
    {0x0403, TZTEXT("ca-ES")}, {0x0404, TZTEXT("zh-TW")}, {0x0405, TZTEXT("cs-CZ")}, {0x0406, TZTEXT("da-DK")},
    {0x0407, TZTEXT("de-DE")}, {0x0408, TZTEXT("el-GR")}, {0x0409, TZTEXT("en-US")}, {0x040A, TZTEXT("es-ES")},
    {0x040B, TZTEXT("fi-FI")}, {0x040C, TZTEXT("fr-FR")}, {0x040D, TZTEXT("he-IL")}, {0x040E, TZTEXT("hu-HU")},
    {0x040F, TZTEXT("is-IS")}, {0x0410, TZTEXT("it-IT")}, {0x0411, TZTEXT("ja-JP")}, {0x0412, TZTEXT("ko-KR")},
    {0x0413, TZTEXT("nl-NL")}, {0x0414, TZTEXT("nb-NO")}, {0x0415, TZTEXT("pl-PL")}, {0x0416, TZTEXT("pt-BR")},
    {0x0418, TZTEXT("ro-RO")}, {0x0419, TZTEXT("ru-RU")}, {0x041A, TZTEXT("hr-HR")}, {0x041B, TZTEXT("sk-SK")},
    {0x041C, TZTEXT("sq-AL")}, {0x041D, TZTEXT("sv-SE")}, {0x041E, TZTEXT("th-TH")}, {0x041F, TZTEXT("tr-TR")},
    {0x0420, TZTEXT("ur-PK")}, {0x0421, TZTEXT("id-ID")}, {0x0422, TZTEXT("uk-UA")}, {0x0423, TZTEXT("be-BY")},
    {0x0424, TZTEXT("sl-SI")}, {0x0425, TZTEXT("et-EE")}, {0x0426, TZTEXT("lv-LV")}, {0x0427, TZTEXT("lt-LT")},
    {0x0429, TZTEXT("fa-IR")}, {0x042A, TZTEXT("vi-VN")}, {0x042B, TZTEXT("hy-AM")}, {0x042C, TZTEXT("az-AZ-Latn")},
    {0x042D, TZTEXT("eu-ES")}, {0x042F, TZTEXT("mk-MK")}, {0x0432, TZTEXT("tn-ZA")}, {0x0434, TZTEXT("xh-ZA")},
    {0x0435, TZTEXT("zu-ZA")}, {0x0436, TZTEXT("af-ZA")}, {0x0437, TZTEXT("ka-GE")}, {0x0438, TZTEXT("fo-FO")},
    {0x0439, TZTEXT("hi-IN")}, {0x043A, TZTEXT("mt-MT")}, {0x043B, TZTEXT("se-NO")}, {0x043E, TZTEXT("ms-MY")},
    {0x043F, TZTEXT("kk-KZ")}, {0x0440, TZTEXT("ky-KG")}, {0x0441, TZTEXT("sw-KE")}, {0x0443, TZTEXT("uz-UZ-Latn")},
    {0x0444, TZTEXT("tt-RU")}, {0x0445, TZTEXT("bn-IN")}, {0x0446, TZTEXT("pa-IN")}, {0x0447, TZTEXT("gu-IN")},
    {0x0449, TZTEXT("ta-IN")}, {0x044A, TZTEXT("te-IN")}, {0x044B, TZTEXT("kn-IN")}, {0x044C, TZTEXT("ml-IN")},
    {0x044E, TZTEXT("mr-IN")}, {0x044F, TZTEXT("sa-IN")}, {0x0450, TZTEXT("mn-MN")}, {0x0452, TZTEXT("cy-GB")},
    {0x0456, TZTEXT("gl-ES")}, {0x0457, TZTEXT("kok-IN")}, {0x045A, TZTEXT("syr-SY")}, {0x0465, TZTEXT("div-MV")},
    {0x046B, TZTEXT("quz-BO")}, {0x046C, TZTEXT("ns-ZA")}, {0x0481, TZTEXT("mi-NZ")}, {0x0801, TZTEXT("ar-IQ")},
    {0x0804, TZTEXT("zh-CN")}, {0x0807, TZTEXT("de-CH")}, {0x0809, TZTEXT("en-GB")}, {0x080A, TZTEXT("es-MX")},
    {0x080C, TZTEXT("fr-BE")}, {0x0810, TZTEXT("it-CH")}, {0x0813, TZTEXT("nl-BE")}, {0x0814, TZTEXT("nn-NO")},
    {0x0816, TZTEXT("pt-PT")}, {0x081A, TZTEXT("sr-SP-Latn")}, {0x081D, TZTEXT("sv-FI")}, {0x082C, TZTEXT("az-AZ-Cyrl")},
    {0x083B, TZTEXT("se-SE")}, {0x083E, TZTEXT("ms-BN")}, {0x0843, TZTEXT("uz-UZ-Cyrl")}, {0x086B, TZTEXT("quz-EC")},
    {0x0C01, TZTEXT("ar-EG")}, {0x0C04, TZTEXT("zh-HK")}, {0x0C07, TZTEXT("de-AT")}, {0x0C09, TZTEXT("en-AU")},
    {0x0C0C, TZTEXT("fr-CA")}, {0x0C1A, TZTEXT("sr-SP-Cyrl")}, {0x0C3B, TZTEXT("se-FI")}, {0x0C6B, TZTEXT("quz-PE")},
    {0x1001, TZTEXT("ar-LY")}, {0x1004, TZTEXT("zh-SG")}, {0x1007, TZTEXT("de-LU")}, {0x1009, TZTEXT("en-CA")},
    {0x100A, TZTEXT("es-GT")}, {0x100C, TZTEXT("fr-CH")}, {0x101A, TZTEXT("hr-BA")}, {0x103B, TZTEXT("smj-NO")},
    {0x1401, TZTEXT("ar-DZ")}, {0x1404, TZTEXT("zh-MO")}, {0x1407, TZTEXT("de-LI")}, {0x1409, TZTEXT("en-NZ")},
    {0x140A, TZTEXT("es-CR")}, {0x140C, TZTEXT("fr-LU")}, {0x141A, TZTEXT("bs-BA-Latn")}, {0x143B, TZTEXT("smj-SE")},
    {0x1801, TZTEXT("ar-MA")}, {0x1809, TZTEXT("en-IE")}, {0x180A, TZTEXT("es-PA")}, {0x180C, TZTEXT("fr-MC")},
    {0x181A, TZTEXT("sr-BA-Latn")}, {0x183B, TZTEXT("sma-NO")}, {0x1C01, TZTEXT("ar-TN")}, {0x1C09, TZTEXT("en-ZA")},
    {0x1C0A, TZTEXT("es-DO")}, {0x1C1A, TZTEXT("sr-BA-Cyrl")}, {0x1C3B, TZTEXT("sma-SE")}, {0x2001, TZTEXT("ar-OM")},
    {0x2009, TZTEXT("en-JM")}, {0x200A, TZTEXT("es-VE")}, {0x203B, TZTEXT("sms-FI")}, {0x2401, TZTEXT("ar-YE")},
    {0x2409, TZTEXT("en-CB")}, {0x240A, TZTEXT("es-CO")}, {0x243B, TZTEXT("smn-FI")}, {0x2801, TZTEXT("ar-SY")},
    {0x2809, TZTEXT("en-BZ")}, {0x280A, TZTEXT("es-PE")}, {0x2C01, TZTEXT("ar-JO")}, {0x2C09, TZTEXT("en-TT")},
    {0x2C0A, TZTEXT("es-AR")}, {0x3001, TZTEXT("ar-LB")}, {0x3009, TZTEXT("en-ZW")}, {0x300A, TZTEXT("es-EC")},
    {0x3401, TZTEXT("ar-KW")}, {0x3409, TZTEXT("en-PH")}, {0x340A, TZTEXT("es-CL")}, {0x3801, TZTEXT("ar-AE")},
    {0x380A, TZTEXT("es-UY")}, {0x3C01, TZTEXT("ar-BH")}, {0x3C0A, TZTEXT("es-PY")}, {0x4001, TZTEXT("ar-QA")},
    {0x400A, TZTEXT("es-BO")}, {0x440A, TZTEXT("es-SV")}, {0x480A, TZTEXT("es-HN")}, {0x4C0A, TZTEXT("es-NI")},
    {0x500A, TZTEXT("es-PR")}, {0x7C04, TZTEXT("zh-CHT")}, {0x7C1A, TZTEXT("sr")},
};
// clang-format on

const WCHAR g_szNoCulture[] = {0};

} // namespace

// The pointer returned belongs to the table, or is the shared empty text, and must not be freed.
// 0x0407 gives "de-DE" and 0x0007 gives "de", but 0x00010407, which differs from the first only in
// its sort bits, gives the empty text.
const WCHAR* CultureNameFromLcid(LCID lcid)
{
    // Serves both as the limit of the search and as its "nothing found" mark. It follows the size
    // of the array, so added rows need no count to be updated.
    const CultureRow* pEnd = std::end(g_cultures);
    // Finds the first row whose identifier is not below lcid, in about eight steps for 227 rows.
    // The comparison has to agree with the order of the table. For 0x0C0A the search passes 0x0C09
    // (en-AU) and stops at 0x0C0C (fr-CA).
    const CultureRow* p = std::lower_bound(std::begin(g_cultures), pEnd, lcid,
                                           [](const CultureRow& row, LCID key) { return row.lcid < key; });
    // The position found is only where lcid would belong, so equality has to be checked: without
    // it 0x0C0A would come back as "fr-CA". The end test must stay first, because an identifier
    // above the last row, 0x7C1A, leaves p at pEnd, which must not be read.
    return p != pEnd && p->lcid == lcid ? p->pszName : g_szNoCulture;
}

// Names are compared whole, so "de" gives 0x0007 and not 0x0407, and "EN-us" gives 0x0409. No row
// has the identifier 0, which keeps a miss distinct from a hit.
LCID LcidFromCultureName(const WCHAR* pszName)
{
    // Null has to be caught before the first character is read. The empty text is what
    // CultureNameFromLcid gives for an unknown identifier, so its result can be passed straight
    // back in and yields 0.
    if (!pszName || !*pszName)
        return 0;
    // The rows are not in name order, so a binary search is impossible here. The first match wins;
    // should a name ever be entered twice, the lower identifier would be returned.
    for (const CultureRow& row : g_cultures)
        if (TzStrICmp(row.pszName, pszName) == 0)
            return row.lcid;
    // Reached only after every row was compared, for instance for "es", a hyphen and an unlisted
    // region; there is no retreat to plain "es".
    return 0;
}
