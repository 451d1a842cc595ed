// The version resource of the plug-in and the tool, read as Windows' file
// properties read it: the fixed file and product versions, and the strings.
#include "PluginHost.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The path is held as a function and called only in the test body, so a missing variable fails
// that binary's own test at the ASSERT there.
struct VersionInfoCase {
    const char* pszName;
    std::wstring (*pfnPath)();
    const wchar_t* pszDescription;
    const wchar_t* pszOriginalName;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it, the
// struct would be shown as raw bytes.
void PrintTo(const VersionInfoCase& c, std::ostream* os)
{
    *os << c.pszName;
}

// Looks the name up in the string table for US English (0409) and Unicode (04B0, code page 1200).
// VerQueryValueW returns a pointer into the block, so the text is copied out. A missing or empty
// string comes back as "(none)", which makes a failed comparison readable.
std::wstring QueryString(const std::vector<BYTE>& block, const wchar_t* pszName)
{
    wchar_t szPath[128];
    swprintf(szPath, 128, L"\\StringFileInfo\\040904B0\\%ls", pszName);
    void* pValue = nullptr;
    UINT n = 0;
    if (!VerQueryValueW(block.data(), szPath, &pValue, &n) || n == 0)
        return L"(none)";
    return std::wstring(static_cast<const wchar_t*>(pValue));
}

class VersionInfoTest : public ::testing::TestWithParam<VersionInfoCase> {};

TEST_P(VersionInfoTest, NamesTheProjectVersion)
{
    const VersionInfoCase& c = GetParam();
    const std::wstring path = c.pfnPath();
    ASSERT_FALSE(path.empty()) << "TARNZIP_DLL and TARNZIP_TOOL name the binaries";
    DWORD dwHandle = 0;
    const DWORD nSize = GetFileVersionInfoSizeW(path.c_str(), &dwHandle);
    ASSERT_GT(nSize, 0u) << "no version resource, error " << GetLastError();
    std::vector<BYTE> block(nSize);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, nSize, block.data()));

    VS_FIXEDFILEINFO* pFixed = nullptr;
    UINT n = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&pFixed), &n));
    ASSERT_EQ(n, sizeof(VS_FIXEDFILEINFO));
    // MAKELONG takes the low word first, so the minor number comes before the major one. Version
    // 1.2.3 gives 0x00010002 here and 0x00030000 below, with the fourth part of the version fixed
    // at 0.
    const DWORD dwMs = MAKELONG(TARNZIP_VERSION_MINOR, TARNZIP_VERSION_MAJOR);
    const DWORD dwLs = MAKELONG(0, TARNZIP_VERSION_PATCH);
    EXPECT_EQ(pFixed->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(pFixed->dwFileVersionMS, dwMs);
    EXPECT_EQ(pFixed->dwFileVersionLS, dwLs);
    EXPECT_EQ(pFixed->dwProductVersionMS, dwMs);
    EXPECT_EQ(pFixed->dwProductVersionLS, dwLs);

    wchar_t szVersion[32];
    swprintf(szVersion, 32, L"%d.%d.%d", TARNZIP_VERSION_MAJOR, TARNZIP_VERSION_MINOR, TARNZIP_VERSION_PATCH);
    EXPECT_EQ(QueryString(block, L"FileVersion"), szVersion);
    EXPECT_EQ(QueryString(block, L"ProductVersion"), szVersion);
    EXPECT_EQ(QueryString(block, L"ProductName"), L"TarnZip");
    EXPECT_EQ(QueryString(block, L"FileDescription"), c.pszDescription);
    EXPECT_EQ(QueryString(block, L"OriginalFilename"), c.pszOriginalName);
}

// The lambda turns pszName into the end of the test's name, so pszName may hold only characters
// that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Binaries, VersionInfoTest,
    ::testing::Values(VersionInfoCase {"Plugin", PluginDllPath, L"TarnZip compression plug-in", L"TarnZip.dll"},
                      VersionInfoCase {"Tool", ToolPath, L"TarnZip command-line tool", L"tarnzip.exe"}),
    [](const ::testing::TestParamInfo<VersionInfoCase>& info) { return info.param.pszName; });

} // namespace
