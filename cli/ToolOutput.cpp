/*
 * Formats what the commands print for people: error lines, names, sizes, ratios and reasons. Names
 * take the most care: DisplayName picks the quoting of the shell, then Escape or ForCmd walks the
 * bytes with Utf8Sequence. Both copy printable characters unchanged and differ in what they make
 * of the rest. Shown stands in front of DisplayName for the labels of the standard streams, which
 * must not be quoted.
 */
#include "cli/ToolOutput.h"

#include "platform/File.h"

#include <cstdio>
#include <cstring>

void ToolError(const std::string& text)
{
    // stdout is buffered, so without the flush an error could appear ahead of lines printed before
    // it.
    std::fflush(stdout);
    std::fprintf(stderr, "tarnzip: %s\n", text.c_str());
}

namespace {

// Length of the valid UTF-8 sequence at p (of n bytes), 0 when there is none;
// *pCode gets its code point.
size_t Utf8Sequence(const unsigned char* p, size_t n, uint32_t* pCode)
{
    const unsigned char c = p[0];
    // The leading one bits give the length; a bare continuation byte such as 0x80 fits no pattern
    // and gives 0.
    size_t nLength = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (nLength == 0 || nLength > n)
        return 0;
    // The shift drops the marker bits: for E2 the length is 3, the mask 0x0F, and 2 is left.
    uint32_t nCode = nLength == 1 ? c : c & (0x7F >> nLength);
    for (size_t i = 1; i < nLength; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        nCode = (nCode << 6) | (p[i] & 0x3F);
    }
    // The smallest code point for each length, indexed by the length. C0 AF decodes to 0x2F, below
    // 0x80, and is refused as overlong. Surrogates pass, since both callers deal with them.
    static const uint32_t s_nMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (nCode < s_nMin[nLength] || nCode > 0x10FFFF)
        return 0;
    *pCode = nCode;
    return nLength;
}

// The name with escapes; *pbPlain tells whether it needed none and holds
// nothing that would need quotes.
std::string Escape(const std::string& name, bool* pbPlain)
{
    std::string out;
    // An empty name needs the quotes too, or nothing of it would show in a message.
    bool bPlain = !name.empty();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    char sz[8];
    for (size_t i = 0; i < n;) {
        uint32_t nCode = 0;
        const size_t nLength = Utf8Sequence(p + i, n - i, &nCode);
        // The bytes ED B3 A9 decode to U+DCE9 and print as \xE9. Other surrogates fall to the next
        // branch.
        if (nLength == 3 && nCode >= 0xDC80 && nCode <= 0xDCFF) {
            // A lone surrogate that stands for an undecodable byte.
            std::snprintf(sz, sizeof sz, "\\x%02X", (unsigned)(nCode & 0xFF));
            out += sz;
            bPlain = false;
        } else if (nLength == 0 || (nCode >= 0xD800 && nCode <= 0xDFFF)) {
            std::snprintf(sz, sizeof sz, "\\x%02X", (unsigned)p[i]);
            out += sz;
            bPlain = false;
            // Only one byte is consumed, so the continuation bytes of a surrogate come round again
            // as invalid: ED A0 80 prints as \xED\xA0\x80.
            i += 1;
            continue;
        } else if (nCode == '\\' || nCode == '\'') {
            out += '\\';
            out += (char)nCode;
            bPlain = false;
        } else if (nCode == '\t' || nCode == '\n') {
            out += nCode == '\t' ? "\\t" : "\\n";
            bPlain = false;
        } else if (nCode < 0x20 || nCode == 0x7F || (nCode >= 0x80 && nCode < 0xA0)) {
            std::snprintf(sz, sizeof sz, "\\x%02X", (unsigned)nCode);
            out += sz;
            bPlain = false;
        } else {
            // These stay readable as they are, but a shell would split or expand them, so they
            // need quotes and no escape.
            if (nCode == ' ' || nCode == '"' || nCode == '$' || nCode == '`' || nCode == '*' || nCode == '?')
                bPlain = false;
            out.append(name, i, nLength);
        }
        i += nLength;
    }
    *pbPlain = bPlain;
    return out;
}

// The name for cmd: nothing there escapes, so what cannot be shown is
// replaced, and quotes go around what cmd would split or read itself.
std::string ForCmd(const std::string& name)
{
    std::string out;
    bool bQuote = name.empty();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name.data());
    const size_t n = name.size();
    for (size_t i = 0; i < n;) {
        uint32_t nCode = 0;
        size_t nLength = Utf8Sequence(p + i, n - i, &nCode);
        if (nLength == 0 || (nCode >= 0xD800 && nCode <= 0xDFFF) || nCode < 0x20 || nCode == 0x7F ||
            (nCode >= 0x80 && nCode < 0xA0)) {
            out += "\xEF\xBF\xBD";
            // A surrogate gives one replacement character for its three bytes, an invalid byte one
            // for itself.
            i += nLength ? nLength : 1;
            continue;
        }
        // strchr would also find the terminating zero, but code 0 was replaced above and does not
        // get here.
        if (nCode < 0x80 && std::strchr(" &()[]{}^=;!'+,`~%|<>", (int)nCode))
            bQuote = true;
        out.append(name, i, nLength);
        i += nLength;
    }
    return bQuote ? "\"" + out + "\"" : out;
}

} // namespace

std::string DisplayName(const std::string& name, TzNameQuoting nQuoting)
{
    if (nQuoting == TZ_QUOTE_CMD)
        return ForCmd(name);
    bool bPlain;
    std::string escaped = Escape(name, &bPlain);
    return bPlain ? escaped : "'" + escaped + "'";
}

std::string DisplayName(const std::string& name)
{
    return DisplayName(name, TzShellQuoting());
}

std::string DisplayName(const TzString& name)
{
    return DisplayName(TzToUtf8(name));
}

std::string EscapedName(const std::string& name)
{
    bool bPlain;
    return Escape(name, &bPlain);
}

std::string SizeText(uint64_t nBytes, bool bHuman)
{
    if (!bHuman || nBytes < 1024)
        return std::to_string(nBytes);
    static const char* const s_units[] = {"KiB", "MiB", "GiB", "TiB"};
    double d = (double)nBytes / 1024.0;
    size_t nUnit = 0;
    // The last unit is kept however large the size, so the index cannot run past the table.
    while (d >= 1024.0 && nUnit + 1 < sizeof s_units / sizeof *s_units) {
        d /= 1024.0;
        ++nUnit;
    }
    char sz[32];
    // One decimal below ten, none from there on: 1536 bytes give "1.5 KiB", 20480 give "20 KiB".
    std::snprintf(sz, sizeof sz, d < 10.0 ? "%.1f %s" : "%.0f %s", d, s_units[nUnit]);
    return sz;
}

std::string RatioText(uint64_t nCompressed, uint64_t nExpanded)
{
    // Split off first, as there is nothing to divide by.
    if (nExpanded == 0)
        return nCompressed ? "grows" : "-";
    if (nCompressed > nExpanded)
        return "grows";
    char sz[16];
    std::snprintf(sz, sizeof sz, "%.1f%%", 100.0 * (double)nCompressed / (double)nExpanded);
    return sz;
}

std::string CheckText(const tarnzip::CheckResult& check)
{
    return check.whole() ? std::string() : check.reason;
}

std::string Shown(const std::string& name)
{
    return name == STDIN_LABEL || name == STDOUT_LABEL ? name : DisplayName(name);
}

std::string FailureText(const tarnzip::Error& error)
{
    return error.reason().empty() ? error.message() : error.message() + " (" + error.reason() + ")";
}

std::string CodecName(tarnzip::Codec codec)
{
    switch (codec) {
    case tarnzip::Codec::huffman:
        return "huffman";
    case tarnzip::Codec::lzss:
        return "lzss";
    case tarnzip::Codec::lzw:
        return "lzw";
    case tarnzip::Codec::none:
        break;
    }
    return "plain";
}
