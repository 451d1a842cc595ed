/*
 * Supplies the tests with input data, file access, temporary folders and a record of the messages
 * shown. File names are handled as UTF-8 and contents as raw bytes. The readers of real files
 * build on ReadWholeFile and turn an empty result into a test failure, while the generated data
 * depends only on the arguments. ScratchFolder and MessageCapture tie their effects to an object's
 * life: the constructor makes the folder or sets the sink, and the destructor undoes it.
 */
#include "TestSupport.h"

#include "platform/Module.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

// A file that cannot be opened gives no bytes, just as an empty one does; callers that need data
// test for that.
Bytes ReadWholeFile(const std::string& path)
{
    // Paths are UTF-8; on Windows a plain string would be read as ANSI.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes TestProgramBytes()
{
    WCHAR szPath[4096];
    Bytes data;
    // The size is passed in characters (4096), not in bytes.
    if (TzGetModuleFileName(nullptr, szPath, sizeof szPath / sizeof szPath[0]))
        data = ReadWholeFile(TzToUtf8(szPath));
    if (data.empty())
        ADD_FAILURE() << "the test program's file could not be read";
    return data;
}

Bytes RepositoryText()
{
    std::vector<std::filesystem::path> paths;
    // With an error code, a folder that cannot be opened gives an empty listing instead of an
    // exception, and the check at the end reports it.
    std::error_code ec;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::u8path(TARNZIP_SOURCE_DIR "/codec"), ec))
        if (entry.path().extension() == ".cpp")
            paths.push_back(entry.path());
    // A directory is listed in no fixed order; sorting keeps the joined text the same on every
    // machine.
    std::sort(paths.begin(), paths.end());
    Bytes text;
    for (const auto& path : paths) {
        Bytes one = ReadWholeFile(path.u8string());
        text.insert(text.end(), one.begin(), one.end());
    }
    if (text.empty())
        ADD_FAILURE() << "no source file under " TARNZIP_SOURCE_DIR "/codec could be read";
    return text;
}

void WriteWholeFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(std::filesystem::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
}

bool FileExistsUtf8(const std::string& path)
{
    std::error_code ec;
    // An error while looking counts as "does not exist" and does not throw.
    return std::filesystem::exists(std::filesystem::u8path(path), ec);
}

Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes PseudoRandomBytes(size_t nCount, uint32_t nSeed)
{
    // The standard fixes this generator's output, so a seed gives the same bytes with every
    // library. The top 8 of 32 bits are used: 0xAB123456 gives 0xAB.
    std::mt19937 rng(nSeed);
    Bytes data(nCount);
    for (auto& b : data)
        b = (uint8_t)(rng() >> 24);
    return data;
}

Bytes RepetitiveText(size_t nCount)
{
    static const char* const words[] = {"tag", "value", "quality", "2015-03-05", "12:00:00", "OK", "alarm", "7"};
    // With a fixed seed, a shorter text is the beginning of a longer one.
    std::mt19937 rng(7);
    Bytes data;
    while (data.size() < nCount) {
        const char* w = words[rng() % 8];
        data.insert(data.end(), w, w + std::char_traits<char>::length(w));
        data.push_back(rng() % 5 ? ' ' : '\n');
    }
    // The loop adds whole words and may overshoot: for nCount 5, "value " has 6 bytes and is cut
    // to "value".
    data.resize(nCount);
    return data;
}

std::string HexOf(const Bytes& data, size_t nMax)
{
    std::string s;
    // Two digits, the space and the terminating zero.
    char sz[4];
    for (size_t i = 0; i < data.size() && i < nMax; ++i) {
        std::snprintf(sz, sizeof sz, "%02x ", data[i]);
        s += sz;
    }
    if (data.size() > nMax)
        s += "...";
    return s;
}

ScratchFolder::ScratchFolder()
{
    std::string base = std::filesystem::temp_directory_path().string() + "/tarnzip-test-XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back(0);
#ifdef _WIN32
    // Unique across the test programs that CTest runs side by side. Process
    // numbers come again (Wine's are small), and a killed run leaves its
    // folders behind: only a folder made here and now is taken.
    static int nCounter = 0;
    // create_directory makes just the last level, so the parent has to be there first.
    std::filesystem::create_directories(std::filesystem::temp_directory_path());
    // create_directory returns false for a folder that already exists, and the next number is
    // tried. Process 12 starts with "tarnzip-test-12-1", the six X cut off.
    do
        m_path = base.substr(0, base.size() - 6) + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++nCounter);
    while (!std::filesystem::create_directory(m_path));
#else
    // mkdtemp writes the final name over the X's, hence the writable, zero-terminated copy.
    m_path = mkdtemp(name.data());
#endif
}

#ifdef _WIN32
namespace {

// Removes a folder and all in it through the long form of its path, so that
// folders a test made deeper than the old path limit go too (the runtime's
// removal stops at that limit). The long form takes "\\" separators only.
void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW found;
    HANDLE hFind = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (hFind != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // A link to a folder is not entered, or the files it points to, outside the scratch
            // folder, would be deleted.
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveTree(path);
            else {
                // DeleteFileW refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(hFind, &found));
        // Closed before the removal, as an open search keeps the folder in use.
        FindClose(hFind);
    }
    RemoveDirectoryW(folder.c_str());
}

} // namespace
#endif

ScratchFolder::~ScratchFolder()
{
#ifdef _WIN32
    std::error_code ec;
    // Windows takes a long-form path literally, so it must be absolute, with no "." or ".." and no
    // "/": "C:\Temp/a" becomes "\\?\C:\Temp\a".
    std::filesystem::path path = std::filesystem::absolute(m_path, ec).lexically_normal();
    RemoveTree(L"\\\\?\\" + path.make_preferred().wstring());
#else
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
#endif
}

MessageCapture::MessageCapture()
{
    AfxSetMessageSink(&MessageCapture::Sink, this);
}

MessageCapture::~MessageCapture()
{
    AfxSetMessageSink(nullptr, nullptr);
}

std::vector<std::string> MessageCapture::Messages()
{
    CSingleLock lock(m_lock);
    // The copy is made under the lock, so a test can go through it while further messages arrive.
    return m_messages;
}

void MessageCapture::Sink(const WCHAR* pszText, void* pContext)
{
    // A static function has no object of its own; the context is the pointer the constructor
    // registered.
    auto* pThis = static_cast<MessageCapture*>(pContext);
    CSingleLock lock(pThis->m_lock);
    pThis->m_messages.push_back(TzToUtf8(pszText));
}
