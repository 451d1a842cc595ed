// CCompressedFile: what all codecs share. Opening and closing, the container
// header of typed files, and the choice of raw channel: the object's own
// file, or memory attached before Open. The byte and bit channels the
// codecs code with come from CByteChannel.
#pragma once

#include "codec/ByteChannel.h"
#include "codec/CompressionTypes.h"
#include "codec/FileChannel.h"
#include "codec/MemoryChannel.h"
#include "platform/File.h"

#include <vector>

class CCompressedFile : public CFile, public CByteChannel {
public:
    explicit CCompressedFile(int nInitialType);
    ~CCompressedFile() override;

    // Accepts modeRead, modeWrite (append a header-less part to an existing
    // file) and modeCreate | modeWrite, the last also with
    // CFile::modeNoReplace. Reading and appending take the type
    // from the file's own magic; creating writes the object's type's header.
    BOOL Open(const WCHAR* pszFileName, UINT nOpenFlags, CFileException* pError = nullptr) override;
    // Expands up to nCount bytes; the base class has nothing to expand.
    UINT Read(void* pBuffer, UINT nCount) override;
    // Compresses nCount bytes; the base class does nothing.
    virtual void WriteData(const BYTE* pData, UINT nCount);
    // Ends the codec's stream when writing (EndStream), writes out the byte
    // buffer, patches the header when the codec has one, releases the buffer
    // and closes the file. Raises CFileException when it cannot be patched.
    void Close() override;

    // Memory mode. While memory is attached, Open, Close, the byte channel's
    // transfers and the header patch work on it instead of a file, and the
    // path given to Open is ignored. Reading takes the nSize bytes at pData,
    // which stay the caller's until Close; writing creates (emptying it) or
    // appends to *pSink, which must outlive the object or its Close.
    // FALSE while the object is open.
    BOOL AttachMemory(const BYTE* pData, size_t nSize);
    BOOL AttachMemory(std::vector<BYTE>* pSink);
    // Back to files. FALSE while the object is open.
    BOOL DetachMemory();
    bool IsMemory() const { return m_memoryChannel.IsAttached(); }
    // Another raw channel (a stream), used as memory is while attached: it
    // outlives the object or its Close. Null: back to files. FALSE while
    // the object is open.
    BOOL AttachChannel(CRawChannel* pChannel);

    // A container cut inside its header, or one whose header was never
    // patched (both counters still 0, as a writer that never closed leaves
    // it), names no size to go by: expanding it to nothing would pass a
    // damaged file for an empty one. nSourceBytes is the whole source's size.
    bool HeaderIsUnusable(uint64_t nSourceBytes) const
    {
        return IsCompressedType(m_nCompressionType) &&
               (nSourceBytes < COMPRESS_HEADER_SIZE || (m_nUncompressedSize == 0 && m_nPayloadSize == 0));
    }

    int m_nCompressionType;

protected:
    // Run by Close on an object open for writing, before the buffer goes
    // out: writes what ends the codec's stream, and says whether the header
    // is to get its counters. The base class (and the plain type, which has
    // no header) writes nothing and returns FALSE.
    virtual BOOL EndStream();

    // Rewrites the two header counters in place, through the raw channel
    // while it is still open: a path is never reopened, as another process
    // could have put something else under it. Raises CFileException when
    // that fails, so a file with zeros in its header never passes as written.
    void PatchHeader();
    bool IsWriting() const { return m_nOpenFlags != CFile::modeRead; }

    BOOL m_bOpen = FALSE;
    UINT m_nHeaderPos = COMPRESS_MAGIC_SIZE;
    UINT m_nOpenFlags = 0;

private:
    // Writes out the byte buffer, patches the header when asked, and closes
    // the raw channel: all of Close but the codec's end, and (without the
    // patch) all the destructor does.
    void CloseChannel(BOOL bPatchHeader);

    CFileChannel m_fileChannel;
    CMemoryChannel m_memoryChannel;
    CRawChannel* m_pAttached = nullptr;
};
