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

FolderSnapshot SnapshotOf(const std::string& root)
{
    FolderSnapshot snapshot;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = std::filesystem::relative(it->path(), root).generic_string();
        if (it->is_directory())
            snapshot[name] = BytesOf("<folder>");
        else
            snapshot[name] = ReadWholeFile(it->path().string());
    }
    return snapshot;
}

int WaitForZipJob()
{
    for (int i = 0; i < 12000; ++i) {
        int nStatus = GetZipStatus();
        if (nStatus != ZIP_STATUS_RUNNING)
            return nStatus;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return GetZipStatus();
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
    while (nChars > path.size() + 1 + 255) {
        path += "/" + std::string(200, 'd');
        std::error_code ec;
        std::filesystem::create_directory(path, ec);
    }
    EXPECT_GT(nChars, path.size() + 1);
    return path + "/" + std::string(nChars - path.size() - 1, 'f');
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
    std::filesystem::permissions(probe, std::filesystem::perms::owner_all);
    std::filesystem::remove(probe);
    return !bReadable;
}
