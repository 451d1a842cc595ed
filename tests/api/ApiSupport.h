// Helpers of the public interface's tests.
#pragma once

#include "TestSupport.h"

#include <tarnzip/tarnzip.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The codecs this build writes (Huffman and LZSS only once they are built in).
inline std::vector<tarnzip::Codec> BuiltCodecs()
{
    std::vector<tarnzip::Codec> codecs;
    for (tarnzip::Codec codec :
         {tarnzip::Codec::none, tarnzip::Codec::huffman, tarnzip::Codec::lzss, tarnzip::Codec::lzw}) {
        try {
            tarnzip::encode(nullptr, 0, codec);
            codecs.push_back(codec);
        } catch (const tarnzip::Error& e) {
            if (e.kind() != tarnzip::ErrorKind::invalid_argument)
                throw;
        }
    }
    return codecs;
}

inline std::string NameOf(tarnzip::Codec codec)
{
    return tarnzip::codec_name(codec);
}

// How a call ended: its bytes, or the kind of its failure.
struct Outcome {
    bool bFailed = false;
    tarnzip::ErrorKind kind = tarnzip::ErrorKind::invalid_argument;
    Bytes data;
    bool operator==(const Outcome& o) const
    {
        return bFailed == o.bFailed && (bFailed ? kind == o.kind : data == o.data);
    }
};

inline Outcome OutcomeOf(const std::function<Bytes()>& call)
{
    Outcome outcome;
    try {
        outcome.data = call();
    } catch (const tarnzip::Error& e) {
        outcome.bFailed = true;
        outcome.kind = e.kind();
    }
    return outcome;
}

inline std::ostream& operator<<(std::ostream& out, const Outcome& o)
{
    if (o.bFailed)
        return out << "failure of kind " << static_cast<int>(o.kind);
    return out << o.data.size() << " bytes: " << HexOf(o.data, 24);
}
