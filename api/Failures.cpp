// The library's failures: the transcoder's results as exceptions, the
// kinds and texts, and the removal of a source once it is safe.
#include "api/ApiSupport.h"

#include "codec/CompressionTypes.h"
#include "codec/ContainerCheck.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "transcode/SourceRemoval.h"

namespace tarnzip {

namespace detail {

// Success, a missing reader and lack of memory share the return after the switch, so this is meant
// to be called for failures only.
ErrorKind KindOf(TranscodeFailure nFailure, long)
{
    switch (nFailure) {
    case TRANSCODE_OPEN_SOURCE:
        return ErrorKind::open_source;
    case TRANSCODE_OPEN_TARGET:
        return ErrorKind::open_target;
    case TRANSCODE_TARGET_EXISTS:
        return ErrorKind::exists;
    case TRANSCODE_READ:
        return ErrorKind::read;
    case TRANSCODE_WRITE:
        return ErrorKind::write;
    case TRANSCODE_STOPPED:
        return ErrorKind::stopped;
    case TRANSCODE_OK:
    case TRANSCODE_NO_READER:
    case TRANSCODE_NO_MEMORY:
        break;
    }
    return ErrorKind::no_memory;
}

// The system's text wins over the caller's reason, which is used only when lOsError is 0.
void ThrowFileError(ErrorKind kind, const WCHAR* pszMessage, const TzString& strPath, long lOsError,
                    const std::string& reason)
{
    throw Error(kind, TzToUtf8(pszMessage), TzToUtf8(strPath), lOsError, lOsError ? TzOsErrorText(lOsError) : reason);
}

// Looks for an explanation in a fixed order: the system's error, then the damage found in the
// source container, then the size limit. If none applies, the fixed text stands alone.
std::string FailureText(const TranscodeResult& result)
{
    std::string text = TzToUtf8(TranscodeMessage(result.nFailure));
    if (result.lOsError)
        return text + " (" + TzOsErrorText(result.lOsError) + ")";
    // The result says only that reading failed, so the file is checked again by its path to learn
    // why. A file that now checks as whole, or is no container, adds nothing to the text.
    if (result.nFailure == TRANSCODE_READ && !result.strPath.empty()) {
        CContainerCheck check;
        if (check.Run(result.strPath.c_str()) != CONTAINER_WHOLE && check.m_nVerdict != CONTAINER_NOT_CONTAINER)
            return text + " (" + CheckReason(check) + ")";
    }
    // The limit itself still fits: 4294967295 bytes get the plain message, 4294967296 get this
    // one.
    if (result.nFailure == TRANSCODE_NO_MEMORY && result.nSourceType == -1 && result.nSourceBytes > 0xFFFFFFFFull)
        return text + " (4 GiB or more: too large for the format)";
    return text;
}

void ThrowTranscode(const TranscodeResult& result)
{
    // A stop is no file error and carries no path or reason, so it leaves before a reason is
    // looked for.
    if (result.nFailure == TRANSCODE_STOPPED)
        ThrowStopped();
    std::string reason;
    if (result.nFailure == TRANSCODE_READ && !result.lOsError && !result.strPath.empty()) {
        // A container that cannot be read through: say what is wrong with it.
        CContainerCheck check;
        if (check.Run(result.strPath.c_str()) != CONTAINER_WHOLE && check.m_nVerdict != CONTAINER_NOT_CONTAINER)
            reason = CheckReason(check);
    }
    if (result.nFailure == TRANSCODE_NO_MEMORY && result.nSourceType == -1 && result.nSourceBytes > 0xFFFFFFFFull)
        reason = "4 GiB or more: too large for the format";
    ThrowFileError(KindOf(result.nFailure, result.lOsError), TranscodeMessage(result.nFailure), result.strPath,
                   result.lOsError, reason);
}

// Must be given a non-null exception pointer, as std::rethrow_exception requires one.
void RethrowStreamError(const std::exception_ptr& streamError, ErrorKind kind, TranscodeFailure nFailure,
                        const std::string& name)
{
    const std::string message = TzToUtf8(TranscodeMessage(nFailure));
    try {
        // Throwing it again inside the try lets the catch clauses sort it by type. Error derives
        // from std::runtime_error, so its clause has to come before the one for std::exception, or
        // it would be wrapped a second time.
        std::rethrow_exception(streamError);
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(kind, message, name, 0, e.what());
    } catch (...) {
        throw Error(kind, message, name, 0, "");
    }
}

// Each refusal throws with a Removal that says what became of the source, and returning normally
// means it was removed. The transcoding is already complete at this point, so an exception from
// here concerns the source alone.
void RemoveSource(const TzString& strSource, const TranscodeResult& result)
{
    const std::string path = TzToUtf8(strSource);
    Removal removal;
    // Only a compressed source can be judged by a container check. Other types go straight to the
    // test for changes.
    if (IsCompressedType(result.nSourceType)) {
        if (!result.bSourceChecked) {
            removal.kept = Kept::unchecked;
            throw Error(ErrorKind::read, path + ": not checked as it was read; it was kept", path, 0, removal);
        }
        if (result.sourceCheck.m_nVerdict != CONTAINER_WHOLE) {
            removal.kept = Kept::damaged;
            removal.check_reason = CheckReason(result.sourceCheck);
            // The message and the reason are passed apart, which gives for example "Couldn't read
            // file! a.hsz: ends 5 bytes early; it was kept".
            throw Error(ErrorKind::read, "Couldn't read file!", path, 0, removal.check_reason + "; it was kept",
                        removal);
        }
    }
    // Its own handle saw it change while it was read.
    if (result.bSourceChanged) {
        removal.kept = Kept::changed;
        throw Error(ErrorKind::changed, path + ": changed while it was read; it was kept", path, 0, removal);
    }
    long lOsError = 0;
    TzString aside;
    // The facts recorded during the reading go along, so that the file now under this name can be
    // compared with the one that was read.
    const TranscodeRemoval nRemoval = TranscodeRemoveSource(strSource.c_str(), result.sourceInfo, &lOsError, &aside);
    // Set before the switch, so that the exceptions below carry the other name if the file was
    // left under one.
    removal.kept_as = TzToUtf8(aside);
    switch (nRemoval) {
    case TRANSCODE_REMOVED:
        return;
    case TRANSCODE_REMOVE_GONE:
        removal.kept = Kept::gone;
        throw Error(ErrorKind::changed, path + ": removed by another hand before it could be", path, 0, removal);
    case TRANSCODE_REMOVE_REPLACED:
        removal.kept = Kept::replaced;
        throw Error(ErrorKind::changed, path + ": another file took this name after it was read; that file is kept",
                    path, 0, {}, removal);
    case TRANSCODE_REMOVE_CHANGED:
        removal.kept = Kept::changed;
        // The new name is added only if there is one: "...; it was kept as" and that name,
        // otherwise the text ends at "kept".
        throw Error(ErrorKind::changed,
                    path + ": changed while it was read; it was kept" +
                        (aside.empty() ? std::string() : " as " + removal.kept_as),
                    path, 0, removal);
    case TRANSCODE_REMOVE_FAILED:
        break;
    }
    removal.kept = Kept::not_removed;
    throw Error(ErrorKind::remove, "Couldn't remove the source!", path, lOsError, TzOsErrorText(lOsError), removal);
}

} // namespace detail
} // namespace tarnzip
