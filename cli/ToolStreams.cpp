/*
 * Adapts the platform's standard stream calls to the library's read and write functions, and turns
 * a failed call into a tarnzip::Error that carries the system's error number and text.
 */
#include "cli/ToolStreams.h"

#include "platform/File.h"
#include "platform/StdStream.h"

#include <algorithm>

tarnzip::ReadFn StdinReader()
{
    return [](void* pBuffer, std::size_t nSize) -> std::size_t {
        long lOsError = 0;
        // The cap of 1 GiB keeps the size within UINT and the count within a 32-bit long.
        const long nGot = TzReadStdin(pBuffer, (UINT)std::min<std::size_t>(nSize, 1u << 30), &lOsError);
        if (nGot < 0)
            throw tarnzip::Error(tarnzip::ErrorKind::read, "Couldn't read file!", "", lOsError,
                                 TzOsErrorText(lOsError));
        return (std::size_t)nGot;
    };
}

tarnzip::WriteFn StdoutWriter()
{
    return [](const void* pData, std::size_t nSize) {
        const char* p = static_cast<const char*>(pData);
        while (nSize > 0) {
            // A larger buffer goes out in several parts, in order, until nothing is left.
            const UINT nPart = (UINT)std::min<std::size_t>(nSize, 1u << 30);
            long lOsError = 0;
            if (!TzWriteStdout(p, nPart, &lOsError))
                throw tarnzip::Error(tarnzip::ErrorKind::write, "Couldn't write file!", "", lOsError,
                                     TzOsErrorText(lOsError));
            p += nPart;
            nSize -= nPart;
        }
    };
}
