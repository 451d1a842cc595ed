// The recipe the parallel LZW target builds its file from, shared with the
// seed writer. In order: the number of full dictionary runs (1 + b % 3,
// then a partial one), how many codes are bytes rather than strings (b in
// 256ths), a seed (4 bytes), the header's size (b % 4: exact, less by, more
// by, or any size), its argument (4 bytes), the source (odd: the encoder
// writes the file from generated data; even: the codes are laid out here),
// then edits of 4 bytes each: kind, place (2 bytes, in 65536ths of the
// codes or of the payload), argument. Bytes past the input's end read as 0.
#pragma once

#include <cstdint>

enum {
    FUZZ_EDIT_RESET,      // a reset code before the encoder's
    FUZZ_EDIT_END,        // the end code
    FUZZ_EDIT_WIDEN,      // a widen code before the encoder's
    FUZZ_EDIT_NO_WIDEN,   // the next widen code one code late
    FUZZ_EDIT_ABOVE_NEXT, // a code above the next code
    FUZZ_EDIT_RUN_STARTS, // a run that starts with a string code
    FUZZ_EDIT_GROWING,    // codes of ever longer strings
    FUZZ_EDIT_CONTROL,    // any code of the width, valid or not
    // The edits from here on change the payload's bytes.
    FUZZ_EDIT_FLIP_BIT,
    FUZZ_EDIT_SET_BYTE,
    FUZZ_EDIT_CUT,
    FUZZ_EDIT_KINDS
};
constexpr int FUZZ_EDIT_CODE_KINDS = FUZZ_EDIT_FLIP_BIT;

enum { FUZZ_SIZE_EXACT, FUZZ_SIZE_LESS, FUZZ_SIZE_MORE, FUZZ_SIZE_ANY };
