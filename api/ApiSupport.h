// What the public functions share: paths in the platform's text, codec
// checks and the exceptions they throw.
#pragma once

#include <tarnzip/tarnzip.h>

#include "platform/Text.h"
#include "platform/Types.h"
#include "transcode/Transcode.h"
#include "transcode/TranscodeControl.h"

#include <exception>
#include <string>

class CContainerCheck;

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

// A call's Options as the transcoder's control: its stop and its progress.
class CApiControl : public CTranscodeControl {
public:
    explicit CApiControl(const Options& options) : m_options(options) {}
    bool IsStopRequested() const override { return m_options.stop.stop_requested(); }
    void OnProgress(std::uint64_t nDone, std::uint64_t nTotal) override
    {
        if (m_options.progress)
            m_options.progress(nDone, nTotal);
    }

private:
    const Options& m_options;
};

// The kind of a transcoder failure.
ErrorKind KindOf(TranscodeFailure nFailure, long lOsError);
// "<the fixed message> <path>[: <the system's reason>]", or the reason a
// container cannot be read through, for a read failure of one.
[[noreturn]] void ThrowFileError(ErrorKind kind, const WCHAR* pszMessage, const TzString& strPath, long lOsError,
                                 const std::string& reason = {});
// "Couldn't read file! (the reason)": the fixed text of a failed
// transcoding, then the system's reason or what is wrong with a damaged
// source container.
std::string FailureText(const TranscodeResult& result);
// Throws for a failed transcoding.
[[noreturn]] void ThrowTranscode(const TranscodeResult& result);
[[noreturn]] void ThrowStopped();
// A caller's read or write function failed (streamError, as it raised it):
// a tarnzip::Error passes on as it is, anything else becomes one of kind,
// "<the fixed text of nFailure> <name>: <its what()>".
[[noreturn]] void RethrowStreamError(const std::exception_ptr& streamError, ErrorKind kind,
                                     TranscodeFailure nFailure, const std::string& name);

// Options::remove_source after a transcoding into place: the source goes
// only if it was whole (a container that passed the check in the same pass;
// plain data is whole as it is), and is still the file that was read.
// ErrorKind::read (damaged), changed or remove otherwise, the source kept.
void RemoveSource(const TzString& strSource, const TranscodeResult& result);

// The check's result in the library's terms.
CheckResult CheckResultOf(const CContainerCheck& check);
// Why the check found the container not whole, as the tool says it.
std::string CheckReason(const CContainerCheck& check);

} // namespace tarnzip::detail
