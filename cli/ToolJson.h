// JSON output of the tool (--json): documents built with nlohmann-json (keys
// in the order written) and written by JsonDump, which writes every string
// as JsonString does, so that any file name comes out and can be read back.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The JSON string of text, quotes included. Valid UTF-8 is written as it is
// (quotes, backslashes and control characters escaped as JSON wants); each
// byte that is not part of valid UTF-8 becomes the escape of the lone
// surrogate U+DC80 to U+DCFF ("\udce9" for the byte E9), the form Python's
// os.fsdecode gives, so that text.encode("utf-8", "surrogateescape") gives
// the bytes back. Valid UTF-8 holds no surrogate, so no two texts come out
// alike.
std::string JsonString(const std::string& text);
// A file name as a JSON value: its bytes as they are, for JsonDump to write.
nlohmann::ordered_json JsonName(const std::string& name);
// The document as nlohmann-json writes it (nIndent -1: on one line, without
// blanks), every string by JsonString.
std::string JsonDump(const nlohmann::ordered_json& value, int nIndent = -1);
// Writes the document, indented by 2, and a newline on stdout.
void PrintJson(const nlohmann::ordered_json& document);
