/*
 * Looks up one value in an INI-style settings file. The file is read whole, decoded to wide text
 * by its byte order mark, and scanned line by line for the section and then the key. Nothing is
 * cached, so a lookup sees the file as it is at that moment. A file that cannot be read or a key
 * that is not found leaves the caller's default in place.
 */
#include "platform/Profile.h"

#include "platform/Text.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A settings file is small; anything larger is not one.
constexpr off_t PROFILE_MAX_BYTES = 16 << 20;

bool ReadProfileFile(const WCHAR* pszFileName, std::string* pBytes)
{
    // Not blocking on open: a pipe or device under the name must not hang us.
    int fd = ::open(TzToUtf8(pszFileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st;
    // Checked before the buffer is sized, so a huge file cannot claim memory and a pipe or device
    // is never read.
    bool bOk = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= PROFILE_MAX_BYTES;
    if (bOk) {
        pBytes->resize((size_t)st.st_size);
        size_t nDone = 0;
        while (nDone < pBytes->size()) {
            ssize_t n = ::read(fd, &(*pBytes)[nDone], pBytes->size() - nDone);
            // The file may have shrunk since its size was taken; the buffer is then cut to what
            // arrived.
            if (n <= 0)
                break;
            nDone += (size_t)n;
        }
        pBytes->resize(nDone);
    }
    ::close(fd);
    return bOk;
}

TzString DecodeProfile(const std::string& bytes)
{
    // The mark FF FE means UTF-16 with the low byte first: 41 00 becomes "A". An odd byte at the
    // end is dropped.
    if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        TzString text;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2)
            text += (WCHAR)((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8));
        return text;
    }
    // The UTF-8 mark is removed, as it would otherwise hide a "[" at the start of the first line.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return TzFromUtf8(bytes.substr(3));
    return TzFromUtf8(bytes);
}

bool IsBlank(WCHAR c)
{
    // Counting the carriage return as blank lets trimming deal with Windows line ends.
    return c == ' ' || c == '\t' || c == '\r';
}

TzString Trimmed(const TzString& s)
{
    size_t nBegin = 0, nEnd = s.size();
    while (nBegin < nEnd && IsBlank(s[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsBlank(s[nEnd - 1]))
        --nEnd;
    return s.substr(nBegin, nEnd - nBegin);
}

// Section and key are compared without regard to case. In a file with the lines "[View]" and "Size
// = 12", asking for "view" and "size" gives "12".
bool FindValue(const TzString& text, const WCHAR* pszSection, const WCHAR* pszKey, TzString* pValue)
{
    bool bInSection = false, bSeenSection = false;
    size_t nLine = 0;
    while (nLine < text.size()) {
        size_t nEnd = text.find(u'\n', nLine);
        // The last line may lack a newline; nLine then passes the end of the text and the loop
        // stops.
        if (nEnd == TzString::npos)
            nEnd = text.size();
        const TzString line = Trimmed(text.substr(nLine, nEnd - nLine));
        nLine = nEnd + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Only the first section of the name is read.
            if (bInSection)
                return false;
            const size_t nClose = line.find(u']');
            // For "[ab]" the bracket is at index 3, so two characters are taken. Without a closing
            // bracket the rest of the line is the name.
            const TzString name = Trimmed(line.substr(1, nClose == TzString::npos ? TzString::npos : nClose - 1));
            bInSection = !bSeenSection && TzStrICmp(name.c_str(), pszSection) == 0;
            bSeenSection = bSeenSection || bInSection;
            continue;
        }
        if (!bInSection)
            continue;
        // Only the first "=" divides the line, so a value may contain more of them.
        const size_t nEquals = line.find(u'=');
        if (nEquals == TzString::npos || TzStrICmp(Trimmed(line.substr(0, nEquals)).c_str(), pszKey) != 0)
            continue;
        TzString value = Trimmed(line.substr(nEquals + 1));
        // One matching pair of quotes is removed after trimming, so blanks inside the quotes
        // survive. The length test keeps a lone quote from matching itself.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        *pValue = value;
        return true;
    }
    return false;
}

} // namespace

DWORD TzGetPrivateProfileString(const WCHAR* pszSection, const WCHAR* pszKey, const WCHAR* pszDefault,
                                WCHAR* pszReturned, DWORD nSize, const WCHAR* pszFileName)
{
    if (!pszReturned || nSize == 0)
        return 0;
    TzString value = pszDefault ? pszDefault : TZTEXT("");
    // The default loses its trailing blanks, as the system's reader does.
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.pop_back();
    std::string bytes;
    TzString found;
    if (pszSection && pszKey && pszFileName && ReadProfileFile(pszFileName, &bytes) &&
        FindValue(DecodeProfile(bytes), pszSection, pszKey, &found))
        value = found;
    TzStrCopy(pszReturned, nSize, value.c_str());
    // Measured on the buffer rather than on the value, so the result describes what the caller
    // received.
    return (DWORD)TzStrLen(pszReturned);
}
