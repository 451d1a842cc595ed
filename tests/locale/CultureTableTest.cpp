// The culture table: exact 32-bit keys, the old name forms, and the whole
// table pinned by its count and a hash of every row.
#include "TestSupport.h"

#include "locale/CultureTable.h"

#include <cstdint>

namespace {

std::string NameOf(LCID lcid)
{
    const WCHAR* psz = CultureNameFromLcid(lcid);
    return psz ? TzToUtf8(psz) : "(null)";
}

TEST(CultureTableTest, RowsGiveTheirNamesIncludingTheOldForms)
{
    const struct {
        LCID lcid;
        const char* pszName;
    } rows[] = {
        {0x0001, "ar"},         {0x0004, "zh-CHS"},     {0x0007, "de"},         {0x0009, "en"},
        {0x0014, "no"},         {0x0057, "kok"},        {0x005A, "syr"},        {0x0065, "div"},
        {0x0401, "ar-SA"},      {0x0404, "zh-TW"},      {0x0407, "de-DE"},      {0x0409, "en-US"},
        {0x040A, "es-ES"},      {0x0414, "nb-NO"},      {0x042C, "az-AZ-Latn"}, {0x0443, "uz-UZ-Latn"},
        {0x0465, "div-MV"},     {0x046B, "quz-BO"},     {0x046C, "ns-ZA"},      {0x0481, "mi-NZ"},
        {0x0804, "zh-CN"},      {0x0814, "nn-NO"},      {0x081A, "sr-SP-Latn"}, {0x082C, "az-AZ-Cyrl"},
        {0x0843, "uz-UZ-Cyrl"}, {0x0C04, "zh-HK"},      {0x0C0C, "fr-CA"},      {0x0C1A, "sr-SP-Cyrl"},
        {0x101A, "hr-BA"},      {0x103B, "smj-NO"},     {0x141A, "bs-BA-Latn"}, {0x181A, "sr-BA-Latn"},
        {0x183B, "sma-NO"},     {0x1C1A, "sr-BA-Cyrl"}, {0x203B, "sms-FI"},     {0x2409, "en-CB"},
        {0x243B, "smn-FI"},     {0x3C01, "ar-BH"},      {0x500A, "es-PR"},      {0x7C04, "zh-CHT"},
        {0x7C1A, "sr"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NameOf(row.lcid), row.pszName) << std::hex << row.lcid;
}

TEST(CultureTableTest, AnythingButAWholeKeyGivesTheEmptyText)
{
    // Sort identifier 1 on a key, neighbours of keys, the gaps the table
    // leaves, and the ends of the range.
    const LCID misses[] = {0x0000,  0x0017,     0x0028, 0x0400,     0x0417,     0x0C0A,    0x10407,
                           0x10409, 0x00010007, 0x7C1B, 0x7C1A0000, 0x80000409, 0xFFFFFFFF};
    for (LCID lcid : misses) {
        const WCHAR* psz = CultureNameFromLcid(lcid);
        ASSERT_NE(psz, nullptr) << std::hex << lcid;
        EXPECT_EQ(*psz, 0) << std::hex << lcid << " gave " << TzToUtf8(psz);
    }
}

TEST(CultureTableTest, TheWholeTableHas227RowsAndPinnedContents)
{
    // Every 32-bit key lies below 0x10000 (a sort identifier is never part
    // of a key), so this walk sees every row, in order. The hash is FNV-1a
    // over each row's key (4 bytes, little-endian), name and a 0 byte.
    size_t nRows = 0, nPrimary = 0;
    uint32_t nHash = 0x811C9DC5u;
    auto mix = [&nHash](uint8_t b) { nHash = (nHash ^ b) * 0x01000193u; };
    for (LCID lcid = 0; lcid < 0x20000; ++lcid) {
        const std::string name = NameOf(lcid);
        if (name.empty())
            continue;
        ++nRows;
        nPrimary += lcid < 0x100;
        EXPECT_GE(name.size(), 2u) << std::hex << lcid;
        EXPECT_LE(name.size(), 10u) << std::hex << lcid;
        for (int i = 0; i < 4; ++i)
            mix((uint8_t)(lcid >> (8 * i)));
        for (char c : name)
            mix((uint8_t)c);
        mix(0);
    }
    EXPECT_EQ(nRows, 227u);
    EXPECT_EQ(nPrimary, 66u);
    EXPECT_EQ(nHash, 0x2D6CBEBCu) << "a row was changed, dropped or added";
}

TEST(CultureTableTest, ReverseLookupIgnoresCaseAndKnowsOnlyTheTable)
{
    EXPECT_EQ(LcidFromCultureName(TZTEXT("de-DE")), 0x0407u);
    EXPECT_EQ(LcidFromCultureName(TZTEXT("DE-de")), 0x0407u);
    EXPECT_EQ(LcidFromCultureName(TZTEXT("zh-CHT")), 0x7C04u);
    EXPECT_EQ(LcidFromCultureName(TZTEXT("es-ES")), 0x040Au);
    EXPECT_EQ(LcidFromCultureName(TZTEXT("zh-Hant")), 0u);
    EXPECT_EQ(LcidFromCultureName(TZTEXT("")), 0u);
    EXPECT_EQ(LcidFromCultureName(nullptr), 0u);
}

} // namespace
