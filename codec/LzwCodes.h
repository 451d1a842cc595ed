// The LZW codec's codes and limits, shared by its encoder, its decoder and
// the parallel expansion.
#pragma once

#include "platform/Types.h"

constexpr UINT LZW_CODE_END = 256;
constexpr UINT LZW_CODE_WIDEN = 257;
constexpr UINT LZW_CODE_RESET = 258;
constexpr UINT LZW_FIRST_CODE = 259;
constexpr UINT LZW_MAX_CODE = 32767;
constexpr UINT LZW_TABLE_SIZE = 35023;
constexpr UINT LZW_MIN_BITS = 9;
constexpr UINT LZW_MAX_BITS = 15;
