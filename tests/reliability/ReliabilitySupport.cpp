/*
 * Builds inputs for tests and reads back what a job left, through the codec, the runtime's
 * filesystem calls and the platform's CFile. RunZipJob drives one export call from start to final
 * status and gathers the result in a JobOutcome, which operator<< can print. The two probes at the
 * end try an operation on a scratch file and report whether this system allows it, the path probe
 * using PathOfLength to build its name.
 */
#include "ReliabilitySupport.h"

#include "codec/CompressedFileFactory.h"
#include "platform/File.h"
#include "plugin/ZipExports.h"
#include "plugin/ZipTypes.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

Bytes PackedAs(int nType, const Bytes& data)
{
    std::vector<BYTE> sink;
    std::unique_ptr<CCompressedFile> writer(CreateCompressedFile(nullptr, nullptr, nType));
    EXPECT_TRUE(writer && writer->AttachMemory(&sink));
    EXPECT_TRUE(writer->Open(TZTEXT(""), CFile::modeCreate | CFile::modeWrite));
    writer->WriteData(data.data(), (UINT)data.size());
    writer->Close();
    return Bytes(sink.begin(), sink.end());
}

namespace {

void AddToSnapshot(const std::filesystem::path& root, const std::filesystem::path& folder, FolderSnapshot& snapshot)
{
    // A folder the runtime cannot list (a path too long for it) is left
    // out, before and after alike; the walk goes on with the rest.
    std::error_code ec;
    // The error_code overloads keep a failed listing from throwing. increment sets ec anew before
    // the condition is tested, so an error from relative or is_directory does not end the walk.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = std::filesystem::relative(it->path(), root, ec).generic_string();
        if (it->is_directory(ec)) {
            snapshot[name] = BytesOf("<folder>");
            AddToSnapshot(root, it->path(), snapshot);
        } else {
            snapshot[name] = ReadWholeFile(it->path().string());
        }
    }
}

} // namespace

FolderSnapshot SnapshotOf(const std::string& root)
{
    FolderSnapshot snapshot;
    AddToSnapshot(root, root, snapshot);
    return snapshot;
}

bool ReadThroughPlatform(const std::string& path, Bytes* pData)
{
    CFile file;
    if (!file.Open(TzFromUtf8(path).c_str(), CFile::modeRead))
        return false;
    Bytes data((size_t)file.GetLength());
    // An empty file counts as read without calling Read; a short read returns FALSE, though pData
    // is still filled.
    const bool bOk = data.empty() || file.Read(data.data(), (UINT)data.size()) == data.size();
    file.Close();
    *pData = data;
    return bOk;
}

std::ostream& operator<<(std::ostream& os, const JobOutcome& o)
{
    os << "{start " << o.nStart << ", status " << o.nStatus << ", messages [";
    for (size_t i = 0; i < o.messages.size(); ++i)
        os << (i ? ", " : "") << '"' << o.messages[i] << '"';
    return os << "]}";
}

JobOutcome RunZipJob(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                     const WCHAR* pszTargetPath, int nGroup, int nDays)
{
    JobOutcome outcome;
    MessageCapture messages;
    // An earlier job must have ended first, or its status could be taken for this one's.
    EXPECT_NE(WaitForZipJob(), ZIP_STATUS_RUNNING);
    outcome.nStart = ZipFunction(nOperation, nMode, pszStartDate, pszPath, pszTargetPath, nGroup, nDays);
    outcome.nStatus = WaitForZipJob();
    outcome.messages = messages.Messages();
    return outcome;
}

std::string PathOfLength(const std::string& root, size_t nChars)
{
    // Folder names of 200 characters, then a file name of what is left
    // (1 to 255 characters, the longest a name may be).
    std::string path = root;
    // With a root of 20 characters and nChars 300, 300 > 276 adds one folder (path now 221), and
    // the file name gets the remaining 78. nChars must exceed the root's length by at least 2.
    while (nChars > path.size() + 1 + 255) {
        path += "/" + std::string(200, 'd');
        std::error_code ec;
        std::filesystem::create_directory(path, ec);
    }
    EXPECT_GT(nChars, path.size() + 1);
    return path + "/" + std::string(nChars - path.size() - 1, 'f');
}

bool PlatformTakesPathsOf(const std::string& scratch, size_t nChars)
{
    const std::string path = PathOfLength(scratch, nChars);
    CFile file;
    const bool bTaken = file.Open(TzFromUtf8(path).c_str(), CFile::modeCreate | CFile::modeWrite) != FALSE;
    if (bTaken) {
        file.Close();
        // Only the probe file goes; the folders PathOfLength created stay below scratch.
        std::filesystem::remove(path);
    }
    return bTaken;
}

bool PermissionsBite(const std::string& scratch)
{
    const std::string probe = scratch + "/permission-probe";
    WriteWholeFile(probe, BytesOf("x"));
    std::filesystem::permissions(probe, std::filesystem::perms::none);
    CFile file;
    const bool bReadable = file.Open(TzFromUtf8(probe).c_str(), CFile::modeRead) != FALSE;
    if (bReadable)
        file.Close();
    // Windows refuses to delete a read-only file, so the permissions come back before the removal.
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    std::filesystem::remove(probe);
    return !bReadable;
}
