/*
 * Writes a caller-fed file under a temporary name, then renames it onto the target. Calls run in
 * the order Create, the writer's own Close, Place; Abandon, which the destructor also runs, undoes
 * what Place has not completed. Between them m_bCreated tells whether a temporary file is still
 * this object's to delete.
 */
#include "transcode/TranscodeDestination.h"

#include "transcode/TranscodeTempName.h"
#include "platform/FileSystem.h"
#include "platform/PendingFile.h"

#include <optional>

namespace {

// As the transcoder: each try takes a fresh name.
constexpr int DESTINATION_CREATE_TRIES = 16;

} // namespace

CTranscodeDestination::~CTranscodeDestination()
{
    Abandon();
}

TranscodeFailure CTranscodeDestination::Create(const WCHAR* pszTarget, CCompressedFile& writer, long* plOsError)
{
    *plOsError = 0;
    m_strTarget = pszTarget;
    TzFileInfo existing;
    if (TzGetFileInfo(pszTarget, &existing, FALSE) && existing.nKind != TZ_FILE_REGULAR &&
        existing.nKind != TZ_FILE_LINK) {
        *plOsError = TZ_ERROR_NOT_A_FILE;
        return TRANSCODE_OPEN_TARGET;
    }
    CFileException error;
    // A signal that ends the program meets the file noted or not yet made.
    std::optional<CPendingFileCreation> creating(std::in_place);
    try {
        BOOL bOpen = FALSE;
        // Only a name already taken earns another try; any other error ends the loop at once, and
        // after 16 taken names the last error is returned.
        for (int nTry = 0; !bOpen && nTry < DESTINATION_CREATE_TRIES; ++nTry) {
            m_strTemp = TranscodeTempPath(pszTarget);
            error = CFileException();
            bOpen = writer.Open(m_strTemp.c_str(), CFile::modeCreate | CFile::modeNoReplace | CFile::modeWrite, &error);
            if (!bOpen && !TzIsExistsError(error.m_lOsError))
                break;
        }
        if (!bOpen) {
            *plOsError = error.m_lOsError;
            return TRANSCODE_OPEN_TARGET;
        }
        m_bCreated = true;
        // Recorded while the file is certainly the one just made, so that Abandon can tell it from
        // a later file of that name.
        m_bKnown = writer.GetInfo(&m_info) != FALSE;
        m_nPendingSlot = TzNotePendingFile(m_strTemp.c_str());
        m_pFinished.reset(writer.Duplicate());
    } catch (const CFileException& e) {
        // Open writes the header: a full disk raises once the file exists.
        if (writer.IsOpen() && !m_bCreated) {
            // Still false only when Open itself threw; a throw from Duplicate finds the file noted
            // already, and a second note would overwrite its slot number.
            m_bCreated = true;
            m_bKnown = writer.GetInfo(&m_info) != FALSE;
            m_nPendingSlot = TzNotePendingFile(m_strTemp.c_str());
        }
        *plOsError = e.m_lOsError;
        return TRANSCODE_WRITE;
    }
    return TRANSCODE_OK;
}

TranscodeFailure CTranscodeDestination::Place(const TzFileInfo* pFrom, bool bReplace, long* plOsError)
{
    *plOsError = 0;
    try {
        m_nBytes = m_pFinished->GetLength();
        if (pFrom)
            m_pFinished->CopyAttributes(*pFrom);
        // The data must be on the disk before the name points at it.
        m_pFinished->Flush();
        m_pFinished->Close();
        m_pFinished.reset();
    } catch (const CFileException& e) {
        *plOsError = e.m_lOsError;
        return TRANSCODE_WRITE;
    }
    // From here on a failed move leaves m_bCreated set, so the temporary file stays until Abandon.
    if (!bReplace) {
        if (!TzRenameNoReplace(m_strTemp.c_str(), m_strTarget.c_str())) {
            const long lOsError = TzLastOsError();
            if (TzIsExistsError(lOsError))
                return TRANSCODE_TARGET_EXISTS;
            *plOsError = lOsError;
            return TRANSCODE_WRITE;
        }
    } else if (!TzReplaceFile(m_strTemp.c_str(), m_strTarget.c_str())) {
        *plOsError = TzLastOsError();
        return TRANSCODE_WRITE;
    }
    // The temporary name is no longer in use, so the destructor's Abandon must find nothing to
    // delete.
    m_bCreated = false;
    TzForgetPendingFile(m_nPendingSlot);
    m_nPendingSlot = -1;
    return TRANSCODE_OK;
}

void CTranscodeDestination::Abandon()
{
    m_pFinished.reset();
    if (!m_bCreated)
        return;
    m_bCreated = false;
    // Only while it is still the file created.
    TzFileInfo now;
    // Without a recorded identity the name alone decides.
    if (!m_bKnown || (TzGetFileInfo(m_strTemp.c_str(), &now, FALSE) && TzSameFile(now, m_info)))
        TzDeleteFile(m_strTemp.c_str());
    TzForgetPendingFile(m_nPendingSlot);
    m_nPendingSlot = -1;
}
