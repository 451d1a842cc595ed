// check(): the container check of tarnzip test, and its result in words.
#include "api/ApiSupport.h"

#include "codec/ContainerCheck.h"
#include "platform/File.h"

namespace tarnzip {

namespace {

// Only a count of exactly 1 takes the singular: 0 gives "0 bytes", 1 gives "1 byte".
std::string ByteCount(std::uint64_t nBytes)
{
    return std::to_string(nBytes) + (nBytes == 1 ? " byte" : " bytes");
}

// There is no default label, so a compiler that warns about unhandled enumerators can point out a
// new verdict. CONTAINER_NO_MEMORY, and a value outside the list, reach the return after the
// switch.
Verdict VerdictOf(ContainerVerdict nVerdict)
{
    switch (nVerdict) {
    case CONTAINER_WHOLE:
        return Verdict::whole;
    case CONTAINER_NOT_CONTAINER:
        return Verdict::not_container;
    case CONTAINER_UNREADABLE:
        return Verdict::unreadable;
    case CONTAINER_HEADER_CUT:
        return Verdict::header_cut;
    case CONTAINER_HEADER_EMPTY:
        return Verdict::header_empty;
    case CONTAINER_PAYLOAD_SHORT:
        return Verdict::payload_short;
    case CONTAINER_PAYLOAD_LONG:
        return Verdict::payload_long;
    case CONTAINER_DATA_SHORT:
        return Verdict::data_short;
    case CONTAINER_DATA_PAST_PAYLOAD:
        return Verdict::data_past_payload;
    case CONTAINER_DATA_LONG:
        return Verdict::data_long;
    case CONTAINER_END_MISPLACED:
        return Verdict::end_misplaced;
    case CONTAINER_NO_MEMORY:
        break;
    }
    return Verdict::no_memory;
}

// Travels through the check as its untyped context pointer. It holds a reference, so the options
// must live until Run returns.
struct CheckContext {
    const Options& options;
};

// A stop leaves as an exception thrown through Run, so check() then returns no partial result. The
// stop is tested first, and no progress is reported once it is seen.
void OnCheckProgress(std::uint64_t nDone, std::uint64_t nTotal, void* pContext)
{
    const Options& options = static_cast<CheckContext*>(pContext)->options;
    // Between two blocks; the check has written nothing to leave behind.
    if (options.stop.stop_requested())
        detail::ThrowStopped();
    if (options.progress)
        options.progress(nDone, nTotal);
}

} // namespace

namespace detail {

// m_nDetail changes its meaning with the verdict: bytes lacking for a short payload, bytes too
// many for a long one, and a position in the payload for a misplaced end code. Read it only
// together with m_nVerdict.
std::string CheckReason(const CContainerCheck& check)
{
    switch (check.m_nVerdict) {
    case CONTAINER_WHOLE:
        return "";
    case CONTAINER_NOT_CONTAINER:
        return "not a container (no TarnZip magic: the jobs would copy it as plain data)";
    case CONTAINER_UNREADABLE:
        // An error code of 0 means the system gave no reason, so a fixed text stands in.
        return check.m_lOsError ? TzOsErrorText(check.m_lOsError) : "cannot be read";
    case CONTAINER_HEADER_CUT:
        return "ends inside its header (" + std::to_string(check.m_nFileBytes) + " of 16 bytes)";
    case CONTAINER_HEADER_EMPTY:
        return "the header holds no sizes: its writer never finished it";
    case CONTAINER_PAYLOAD_SHORT:
        return "ends " + ByteCount(check.m_nDetail) + " early";
    case CONTAINER_PAYLOAD_LONG:
        return "payload continues past the declared size (" + ByteCount(check.m_nDetail) + " more)";
    case CONTAINER_DATA_SHORT:
        // With 700 bytes decoded and 1000 declared this reads "the stream ends after 700 of the
        // 1000 bytes the header declares".
        return "the stream ends after " + std::to_string(check.m_nDataBytes) + " of the " +
               std::to_string(check.m_nDeclaredData) + " bytes the header declares";
    case CONTAINER_DATA_PAST_PAYLOAD:
        return "the data runs past the end of the payload (after " + std::to_string(check.m_nDataBytes) + " of " +
               std::to_string(check.m_nDeclaredData) + " bytes)";
    case CONTAINER_DATA_LONG:
        return "the data continues past the declared " + std::to_string(check.m_nDeclaredData) +
               " bytes (no end code there)";
    case CONTAINER_END_MISPLACED:
        return "the end code ends at payload byte " + std::to_string(check.m_nDetail) + ", the header declares " +
               std::to_string(check.m_nDeclaredPayload);
    case CONTAINER_NO_MEMORY:
        return "out of memory";
    }
    return "";
}

// The verdict, the sizes and the wording all come from the same check object, which must have run
// before.
CheckResult CheckResultOf(const CContainerCheck& check)
{
    CheckResult result;
    result.verdict = VerdictOf(check.m_nVerdict);
    // A negative type means no codec is known, and it must not be cast into the enumeration.
    result.codec = check.m_nType >= 0 ? static_cast<Codec>(check.m_nType) : Codec::none;
    result.file_size = check.m_nFileBytes;
    result.data_size = check.m_nDeclaredData;
    result.payload_size = check.m_nDeclaredPayload;
    result.data_read = check.m_nDataBytes;
    result.detail = check.m_nDetail;
    result.os_error = check.m_lOsError;
    result.reason = CheckReason(check);
    return result;
}

} // namespace detail

// A damaged container is not an exception here. Run leaves its findings in the object, and the
// caller reads them from the result's verdict and reason.
CheckResult check(const std::filesystem::path& file, const Options& options)
{
    CContainerCheck container;
    CheckContext context {options};
    container.Run(detail::WidePath(file).c_str(), OnCheckProgress, &context);
    return detail::CheckResultOf(container);
}

} // namespace tarnzip
