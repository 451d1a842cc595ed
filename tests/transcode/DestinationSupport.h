// Helpers of the destination tests: the temporary names a writer will try,
// the temporary files a folder holds, and a compressed file's content.
#pragma once

#include "TestSupport.h"

#include "codec/CompressionTypes.h"
#include "platform/System.h"
#include "transcode/Transcode.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The next nCount names this process's writers take for a destination in
// the folder, in the order they take them.
inline std::vector<std::string> NextTemporaryNames(const ScratchFolder& folder, const std::string& target, int nCount)
{
    // Asking for a name takes one: the count goes on from it.
    const std::string taken = TzToUtf8(TranscodeTempPath(folder.Wide(target).c_str()));
    const size_t nDash = taken.rfind('-', taken.rfind(".tarnzip-partial"));
    unsigned nLast = (unsigned)std::strtoul(taken.c_str() + nDash + 1, nullptr, 16);
    std::vector<std::string> names;
    for (int i = 1; i <= nCount; ++i) {
        char sz[64];
        std::snprintf(sz, sizeof sz, ".%08x-%08x.tarnzip-partial", (unsigned)TzProcessId(), nLast + (unsigned)i);
        names.push_back(target + sz);
    }
    return names;
}

inline std::vector<std::string> TemporaryFiles(const ScratchFolder& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().extension() == ".tarnzip-partial")
            names.push_back(entry.path().filename().string());
    return names;
}

// The bytes a compressed file expands to; empty when it does not.
inline Bytes ExpandedCopy(const ScratchFolder& folder, const std::string& name)
{
    if (!TranscodeFileEx(folder.Wide(name).c_str(), folder.Wide("expanded.check").c_str(), COMPRESS_NONE, nullptr))
        return Bytes();
    Bytes data = ReadWholeFile(folder / "expanded.check");
    std::filesystem::remove(folder / "expanded.check");
    return data;
}
