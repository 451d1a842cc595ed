// The pieces of tarnzip test that other commands share: the state of a
// checked container in words and as JSON.
#pragma once

#include "codec/ContainerCheck.h"

#include <nlohmann/json.hpp>

#include <string>

// "ok", "damaged", "not a container" or "unreadable".
const char* CheckStatusName(const CContainerCheck& check);
// "lzw", "lzss", "huffman", or "plain" for a file without a container.
std::string CodecName(int nType);
// One file's entry of test --json.
nlohmann::ordered_json CheckJson(const std::string& name, const CContainerCheck& check);
