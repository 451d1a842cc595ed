/*
 * Turns a JSON tree into text with a string writer of its own, because nlohmann's dump() throws by
 * default on a string that is not valid UTF-8. DumpTo walks the tree and sends keys and strings
 * through JsonString, which asks Utf8Length at each position what is well formed and escapes the
 * rest. Numbers, booleans and null still go through dump().
 */
#include "cli/ToolJson.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at p (of n bytes), 0 when
// there is none: a cut sequence, an overlong form, a surrogate or a value
// above U+10FFFF.
size_t Utf8Length(const unsigned char* p, size_t n)
{
    if (p[0] < 0x80)
        return 1;
    size_t nLength;
    unsigned char nLow = 0x80, nHigh = 0xBF; // the bounds of the second byte
    // C0 and C1 could only begin overlong two-byte forms, so the range starts at C2.
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        nLength = 2;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
        nLength = 3;
        // After E0 a second byte below A0 would be overlong; after ED one above 9F would make a
        // surrogate, so ED A0 80 (U+D800) gives 0.
        if (p[0] == 0xE0)
            nLow = 0xA0;
        else if (p[0] == 0xED)
            nHigh = 0x9F;
    } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
        nLength = 4;
        if (p[0] == 0xF0)
            nLow = 0x90;
        else if (p[0] == 0xF4)
            nHigh = 0x8F;
    } else
        return 0;
    // The length is tested first, so that p[1] is not read past a cut sequence.
    if (n < nLength || p[1] < nLow || p[1] > nHigh)
        return 0;
    for (size_t i = 2; i < nLength; ++i)
        if (p[i] < 0x80 || p[i] > 0xBF)
            return 0;
    return nLength;
}

void DumpTo(std::string& out, const nlohmann::ordered_json& value, int nIndent, int nDepth)
{
    const bool bObject = value.is_object();
    if (!bObject && !value.is_array()) {
        out += value.is_string() ? JsonString(value.get_ref<const std::string&>()) : value.dump();
        return;
    }
    if (value.empty()) {
        out += bObject ? "{}" : "[]";
        return;
    }
    // A negative nIndent leaves this empty and all on one line; with 2, a member at depth 0 starts
    // after a newline and two blanks.
    const std::string inner = nIndent < 0 ? "" : "\n" + std::string((size_t)(nIndent * (nDepth + 1)), ' ');
    out += bObject ? '{' : '[';
    bool bFirst = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
        out += (bFirst ? "" : ",") + inner;
        bFirst = false;
        if (bObject)
            out += JsonString(it.key()) + (nIndent < 0 ? ":" : ": ");
        DumpTo(out, it.value(), nIndent, nDepth + 1);
    }
    out += nIndent < 0 ? "" : "\n" + std::string((size_t)(nIndent * nDepth), ' ');
    out += bObject ? '}' : ']';
}

} // namespace

std::string JsonString(const std::string& text)
{
    static const char s_szHex[] = "0123456789abcdef";
    std::string out = "\"";
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0, n = text.size(); i < n;) {
        const unsigned char c = p[i];
        const size_t nLength = Utf8Length(p + i, n - i);
        if (nLength == 0) {
            // c is at least 0x80 here, so the escape stays within DC80 to DCFF. One byte is
            // consumed, and a valid sequence right after it is still found.
            out += "\\udc";
            out += s_szHex[c >> 4];
            out += s_szHex[c & 15];
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            static const char s_szShort[] = "btnvfr";
            if (c >= '\b' && c <= '\r' && c != '\v') {
                out += '\\';
                out += s_szShort[c - '\b'];
            } else {
                out += "\\u00";
                out += s_szHex[c >> 4];
                out += s_szHex[c & 15];
            }
        } else {
            out.append(text, i, nLength);
        }
        i += nLength;
    }
    return out + "\"";
}

nlohmann::ordered_json JsonName(const std::string& name)
{
    return name;
}

std::string JsonDump(const nlohmann::ordered_json& value, int nIndent)
{
    std::string out;
    DumpTo(out, value, nIndent, 0);
    return out;
}

void PrintJson(const nlohmann::ordered_json& document)
{
    std::printf("%s\n", JsonDump(document, 2).c_str());
}
