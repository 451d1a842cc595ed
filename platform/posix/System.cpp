/*
 * Answers questions about the host: locale, processors, process id, and a sleep. Both locale
 * functions use the same variable lookup, so the description names the variable that the chosen
 * locale came from.
 */
#include "platform/System.h"

#include "platform/Text.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <unistd.h>
#include <cstring>
#include <string>

namespace {

const char* const g_rgszLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// The first locale variable that is set, as the C library picks it for
// messages; null when none is.
const char* LocaleVariable(const char** ppszValue)
{
    // The array order is the precedence, and a variable set to an empty string counts as unset.
    for (const char* pszName : g_rgszLocaleVariables) {
        const char* pszValue = std::getenv(pszName);
        if (pszValue && *pszValue) {
            *ppszValue = pszValue;
            return pszName;
        }
    }
    *ppszValue = nullptr;
    return nullptr;
}

} // namespace

DWORD TzGetVersion()
{
    return 0x0206;
}

void TzGetUserLocale(LCID* pLcid, WCHAR* pszName, size_t nNameChars)
{
    *pLcid = 0;
    const char* pszValue;
    std::string name;
    if (LocaleVariable(&pszValue)) {
        // language[_territory][.codeset][@modifier]
        name.assign(pszValue, std::strcspn(pszValue, ".@"));
        // de_DE.UTF-8 was cut to de_DE above and becomes de-DE here.
        for (char& c : name)
            if (c == '_')
                c = '-';
    }
    // C.UTF-8 has been cut to C by now, so it takes the default too.
    if (name.empty() || name == "C" || name == "POSIX")
        name = "en-US";
    TzStrCopy(pszName, nNameChars, TzFromUtf8(name).c_str());
}

void TzDescribeUserLocale(WCHAR* pszOut, size_t nOutChars)
{
    const char* pszValue;
    const char* pszName = LocaleVariable(&pszValue);
    const std::string text = pszName ? std::string(pszName) + "=" + pszValue : "no locale variable set";
    TzStrCopy(pszOut, nOutChars, TzFromUtf8(text).c_str());
}

UINT TzProcessorCount()
{
#ifdef CPU_COUNT
    // The processors of the affinity mask, as a container or taskset gives them.
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call fails if the kernel's mask is larger than cpu_set_t; the count of online processors
    // then stands in.
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return (UINT)CPU_COUNT(&set);
#endif
    // sysconf gives -1 on failure; the result is at least 1.
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (UINT)n : 1;
}

void TzSleep(UINT nMilliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns, as nanosleep refuses a nanosecond part of a full
    // second or more.
    timespec t {(time_t)(nMilliseconds / 1000), (long)(nMilliseconds % 1000) * 1000000L};
    // nanosleep writes the time still left back into t, so a signal does not start the whole wait
    // again.
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

DWORD TzProcessId()
{
    return (DWORD)getpid();
}
