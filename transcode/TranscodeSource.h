// The reader of a transcoding's source, for the transcoder and for programs
// that transcode onto a stream of their own.
#pragma once

#include "codec/CompressedFile.h"
#include "transcode/TranscodeResult.h"

#include <memory>

// The source opened for reading by the codec its magic names, with
// result.nSourceType and result.nSourceBytes set and the header found fit to
// go by; null, with the failure in result, when it cannot be read so. The
// data to transfer is the reader's m_nUncompressedSize.
std::unique_ptr<CCompressedFile> OpenTranscodeSource(const WCHAR* pszSource, TranscodeResult& result);
