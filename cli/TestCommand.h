// The pieces of tarnzip test that other commands share: the state of a
// checked container in words and as JSON.
#pragma once

#include <tarnzip/tarnzip.h>

#include <nlohmann/json.hpp>

#include <string>

// "ok", "damaged", "not a container" or "unreadable".
const char* CheckStatusName(const tarnzip::CheckResult& check);
// One file's entry of test --json.
nlohmann::ordered_json CheckJson(const std::string& name, const tarnzip::CheckResult& check);
