// CTranscodeDestination: a destination that appears whole or not at all,
// for a writer fed by its caller (the library's Writer): written under a
// temporary name of its own beside the target (created exclusively, never
// through a link), flushed, and moved into place, replacing a file there
// only when asked (the move itself decides). Until then, and however the
// object goes, the temporary file is removed.
#pragma once

#include "codec/CompressedFile.h"
#include "transcode/Transcode.h"

#include <memory>

class CTranscodeDestination {
public:
    CTranscodeDestination() = default;
    CTranscodeDestination(const CTranscodeDestination&) = delete;
    CTranscodeDestination& operator=(const CTranscodeDestination&) = delete;
    ~CTranscodeDestination();

    // Opens writer (a codec object, not yet open) on a fresh temporary name
    // beside pszTarget. Refuses a target that is there and is neither a
    // regular file nor a link (TZ_ERROR_NOT_A_FILE).
    TranscodeFailure Create(const WCHAR* pszTarget, CCompressedFile& writer, long* plOsError);
    // After the writer's Close: gives the file the attributes of *pFrom
    // (when not null), flushes it and moves it into place.
    // TRANSCODE_TARGET_EXISTS for a target that is there when bReplace is
    // FALSE.
    TranscodeFailure Place(const TzFileInfo* pFrom, bool bReplace, long* plOsError);
    // The temporary file goes (the writer must be closed or gone first).
    void Abandon();

    uint64_t m_nBytes = 0; // the length of the file placed
    const TzString& GetTarget() const { return m_strTarget; }

private:
    TzString m_strTarget;
    TzString m_strTemp;
    std::unique_ptr<CFile> m_pFinished; // a second handle, for what follows the writer's Close
    bool m_bCreated = false;
    TzFileInfo m_info;
    bool m_bKnown = false;
    int m_nPendingSlot = -1;
};
