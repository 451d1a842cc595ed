// JSON output of the tool (--json): one document on stdout, written with
// nlohmann-json (keys in the order written) so that every name is escaped
// as JSON wants it.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// A file name for a JSON string: as it is when it is UTF-8, else with \xNN
// for the bytes that are not (as the tool's lines show it).
nlohmann::ordered_json JsonName(const std::string& name);
// Writes the document and a newline on stdout.
void PrintJson(const nlohmann::ordered_json& document);
