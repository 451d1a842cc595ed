// The pipe side of compress and expand: standard input into a spool file,
// and a file transcoded onto standard output. The container's header holds
// both sizes before the payload, so a container for standard output is
// written whole into a spool file first; expanding streams block by block.
// The bytes are those that TranscodeFileEx writes into a file.
#pragma once

#include "platform/SpoolFile.h"
#include "transcode/Transcode.h"

class CTranscodeProgress;

// Copies all of standard input into the spool, which it creates.
BOOL SpoolStandardInput(CSpoolFile& spool, TranscodeResult* pResult, CTranscodeProgress* pProgress);

// Transcodes pszSource into the wanted type (COMPRESS_NONE: expand) and
// writes the result on standard output. Failures as TranscodeFileEx gives
// them; a failing standard output is TRANSCODE_WRITE with an empty path.
BOOL TranscodeToStandardOutput(const WCHAR* pszSource, int nType, TranscodeResult* pResult,
                               CTranscodeProgress* pProgress);
