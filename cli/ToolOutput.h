// What the tool prints, shared by its commands: error lines, names as a
// terminal can show them, sizes and ratios.
#pragma once

#include "cli/ToolCommand.h"
#include "platform/ShellOperands.h"
#include "platform/Text.h"

#include <cstdint>
#include <string>

#include <tarnzip/tarnzip.h>

// A file name as the user can read it and type it again at the system's
// prompt (TzShellQuoting). For a POSIX shell: as it is when it holds only
// plain printable characters, else in single quotes with \\, \', \t, \n
// and \xNN for control bytes and for bytes that are not UTF-8 (also when
// they reach us as the lone surrogates U+DC80..U+DCFF that stand for such
// bytes). For cmd: backslashes as they are, the name in double quotes when
// it holds a space or a character cmd gives a meaning, and U+FFFD for a
// character no name can show (a control character, a lone surrogate).
std::string DisplayName(const std::string& name);
std::string DisplayName(const TzString& name);
std::string DisplayName(const std::string& name, TzNameQuoting nQuoting);

// The operand that stands for standard input or output, and the names the
// streams go by in messages.
constexpr char STDIO_NAME[] = "-";
constexpr char STDIN_LABEL[] = "(standard input)";
constexpr char STDOUT_LABEL[] = "(standard output)";
// A name in a message: the standard streams by their labels, files escaped.
std::string Shown(const std::string& name);

// The same text without the quotes: a name that a JSON string can hold.
std::string EscapedName(const std::string& name);

// "1.5 MiB" and the like, or the exact count of bytes.
std::string SizeText(uint64_t nBytes, bool bHuman);
// Compressed size as a share of the expanded size, "21.7%"; "grows" when the
// container is larger than its data, "-" for no data.
std::string RatioText(uint64_t nCompressed, uint64_t nExpanded);

// The library's failure, its fixed message then why: "Couldn't open file!
// (No such file or directory)", or what is wrong with a damaged container.
std::string FailureText(const tarnzip::Error& error);
// Why a container is not whole, as a test line says it: "ends 1234 bytes
// early". Empty when it is whole.
std::string CheckText(const tarnzip::CheckResult& check);
// "lzw", "lzss", "huffman", or "plain" for data without a container.
std::string CodecName(tarnzip::Codec codec);
