// The settings-file reader under any file: the host's "Program Settings.ini"
// may be written by anyone, in UTF-8 or UTF-16, and cut anywhere.
//
// The input is the file; it is written to a file of its own (on /dev/shm
// when there is one) because the reader takes a name. The keys the module
// reads are asked for with the buffer sizes it uses and with tight ones.
//
// Checks, beyond the sanitizers: the count returned is below the buffer's
// size, the text is terminated there, nothing after the buffer is touched,
// and a value that fits is the same whatever the buffer's size.
#include "FuzzSupport.h"

#include "platform/Profile.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchFile()
{
    const char* pszDir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(pszDir) + "/tarnzip-fuzz-profile-" + std::to_string(getpid()) + ".ini";
}

struct Key {
    const WCHAR* pszSection;
    const WCHAR* pszKey;
};

const Key g_keys[] = {
    {TZTEXT("Language"), TZTEXT("CultureName")}, {TZTEXT("language"), TZTEXT("culturename")},
    {TZTEXT("OEM"), TZTEXT("CompanyID")},        {TZTEXT("OEM"), TZTEXT("ProductName")},
    {TZTEXT("Install"), TZTEXT("Version")},      {TZTEXT(""), TZTEXT("")},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    static const std::string path = ScratchFile();
    static const TzString widePath = TzFromUtf8(path);
    FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f);
    FUZZ_CHECK(std::fwrite(pData, 1, nSize, f) == nSize);
    std::fclose(f);

    constexpr DWORD kGuard = 8;
    static const DWORD sizes[] = {1, 2, 5, 128, 255, 260};
    for (const Key& key : g_keys) {
        TzString shorter;
        for (DWORD nSizeBuf : sizes) {
            std::vector<WCHAR> buf(nSizeBuf + kGuard, (WCHAR)0x7777);
            const DWORD n = TzGetPrivateProfileString(key.pszSection, key.pszKey, TZTEXT("default"), buf.data(),
                                                      nSizeBuf, widePath.c_str());
            FUZZ_CHECK(n < nSizeBuf);
            FUZZ_CHECK(buf[n] == 0);
            FUZZ_CHECK(std::all_of(buf.begin() + nSizeBuf, buf.end(), [](WCHAR c) { return c == 0x7777; }));
            const TzString value(buf.data(), n);
            // A larger buffer gives the same text or more of it.
            FUZZ_CHECK(value.compare(0, shorter.size(), shorter) == 0);
            shorter = value;
        }
    }
    // A null default reads as the empty text.
    WCHAR sz[4];
    const DWORD n = TzGetPrivateProfileString(TZTEXT("No Such Section"), TZTEXT("x"), nullptr, sz, 4, widePath.c_str());
    FUZZ_CHECK(n == 0 && sz[0] == 0);
    return 0;
}
