// What the public functions share: paths in the platform's text, codec
// checks and the exceptions they throw.
#pragma once

#include <tarnzip/tarnzip.h>

#include "platform/Text.h"
#include "platform/Types.h"

namespace tarnzip::detail {

// Data moves in blocks of this size, as the file transcoder moves it.
constexpr unsigned API_BLOCK_SIZE = 1u << 20;
// The format's sizes are 32-bit.
constexpr std::uint64_t API_MAX_DATA_SIZE = 0xFFFFFFFFull;

TzString WidePath(const std::filesystem::path& path);

// The compression type of codec; throws ErrorKind::invalid_argument when it
// names no codec, or one this build cannot write.
int RequireCodec(Codec codec);

// Codec objects are given this callback: nothing is reported.
void NullProgress(UINT nCount);

[[noreturn]] void Throw(ErrorKind kind, const std::string& what);

} // namespace tarnzip::detail
