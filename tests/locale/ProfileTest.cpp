// Reading one value of a settings file with the meaning of
// GetPrivateProfileStringW (under Wine the system's own reader runs the
// same cases).
#include "TestSupport.h"

#include "platform/Profile.h"

#include <cctype>
#include <ostream>

namespace {

// Runs a table of small settings files through TzGetPrivateProfileString and compares the text,
// the returned length and the buffer's edge. Each row becomes one parameterised test: the
// fixture's scratch folder receives the file, the names are converted to wide text, and the call
// reads back into a pre-filled buffer. A separate test covers a UTF-16 file, which has to be built
// byte by byte instead of coming from a char literal.
struct ProfileCase {
    const char* pszName;
    const char* pszFile; // null: no file at all
    const char* pszSection;
    const char* pszKey;
    const char* pszDefault; // null: no default
    // Must stay below 300, the length of the test's buffer, because the element at this index is
    // inspected after the call.
    DWORD nSize;
    const char* pszExpected;
};

const ProfileCase g_cases[] = {
    {"plain", "[Language]\r\nCultureName=de-DE\r\n", "Language", "CultureName", "", 255, "de-DE"},
    {"names ignore case", "[language]\nCULTURENAME=fr-FR\n", "Language", "CultureName", "", 255, "fr-FR"},
    {"blanks around", "[OEM]\n  CompanyID  =   40  \n", "OEM", "CompanyID", "0", 128, "40"},
    {"quotes removed", "[OEM]\nProductName=\"Mesa Pro\"\n", "OEM", "ProductName", "Mesa", 256, "Mesa Pro"},
    {"missing key", "[OEM]\nProductName=X\n", "OEM", "CompanyID", "0", 128, "0"},
    {"missing section", "[Install]\nVersion=7\n", "OEM", "ProductName", "Mesa", 256, "Mesa"},
    {"key of another section", "[Other]\nCultureName=de\n[Language]\nX=1\n", "Language", "CultureName", "", 255, ""},
    {"section after others", "[A]\nx=1\n[B]\nx=2\n\n[Language]\nCultureName=it-IT\n", "Language", "CultureName", "",
     255, "it-IT"},
    {"comment line", "[Language]\n;CultureName=de\nCultureName=it\n", "Language", "CultureName", "", 255, "it"},
    {"empty value is not the default", "[OEM]\nCompanyID=\n", "OEM", "CompanyID", "0", 128, ""},
    {"cut to the buffer", "[Language]\nCultureName=abcdefghij\n", "Language", "CultureName", "", 5, "abcd"},
    {"no file", nullptr, "OEM", "ProductName", "Mesa", 256, "Mesa"},
    {"null default", nullptr, "Language", "CultureName", nullptr, 255, ""},
    {"UTF-8 byte order mark", "\xEF\xBB\xBF[Install]\nVersion=6.2\n", "Install", "Version", "6.1", 128, "6.2"},
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name in failure messages
// instead of a dump of the struct's bytes.
void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << '"' << c.pszName << '"';
}

class ProfileTest : public ::testing::TestWithParam<ProfileCase> {
protected:
    ScratchFolder folder;
};

TEST_P(ProfileTest, ReadsTheValueOrTheDefault)
{
    const ProfileCase& c = GetParam();
    // A null file leaves the path pointing at nothing, so the reader has to fall back to the
    // default.
    if (c.pszFile)
        WriteWholeFile(folder / "Program Settings.ini", BytesOf(c.pszFile));
    const TzString file = folder.Wide("Program Settings.ini");
    const TzString section = TzFromUtf8(c.pszSection), key = TzFromUtf8(c.pszKey);
    const TzString def = TzFromUtf8(c.pszDefault ? c.pszDefault : "");
    WCHAR sz[300];
    // The filler makes an untouched element recognisable afterwards.
    for (WCHAR& ch : sz)
        ch = u'#';
    const DWORD n = TzGetPrivateProfileString(section.c_str(), key.c_str(), c.pszDefault ? def.c_str() : nullptr, sz,
                                              c.nSize, file.c_str());
    EXPECT_EQ(TzToUtf8(sz), c.pszExpected);
    // The count leaves out the terminator: with a size of 5, "abcdefghij" is cut to "abcd" and the
    // result is 4.
    EXPECT_EQ(n, TzStrLen(sz));
    EXPECT_EQ(sz[c.nSize], u'#') << "nothing is written past the buffer";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileTest, ::testing::ValuesIn(g_cases),
                         [](const ::testing::TestParamInfo<ProfileCase>& test) {
                             // Test names may not hold blanks or punctuation, so "UTF-8 byte order
                             // mark" becomes "UTF_8_byte_order_mark". Two rows whose names differ
                             // only in such characters would clash.
                             std::string name;
                             for (const char* p = test.param.pszName; *p; ++p)
                                 name += std::isalnum((unsigned char)*p) ? *p : '_';
                             return name;
                         });

TEST(ProfileUtf16Test, ReadsAFileInUtf16WithItsByteOrderMark)
{
    ScratchFolder folder;
    const std::u16string text = u"\uFEFF[Language]\r\nCultureName=sr-SP-Latn\r\n";
    Bytes bytes;
    // Low byte first makes the file little-endian: the leading U+FEFF is stored as FF FE.
    for (char16_t c : text) {
        bytes.push_back((uint8_t)(c & 0xFF));
        bytes.push_back((uint8_t)(c >> 8));
    }
    WriteWholeFile(folder / "u.ini", bytes);
    WCHAR sz[64];
    TzGetPrivateProfileString(TZTEXT("Language"), TZTEXT("CultureName"), TZTEXT(""), sz, 64,
                              folder.Wide("u.ini").c_str());
    EXPECT_EQ(TzToUtf8(sz), "sr-SP-Latn");
}

} // namespace
