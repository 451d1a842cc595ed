// Shared helpers of the tests: a scratch folder per test, whole-file
// reading and writing, and capture of the library's messages.
#pragma once

#include "platform/CriticalSection.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<uint8_t> Bytes;

Bytes ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const Bytes& data);
bool FileExistsUtf8(const std::string& path);
Bytes BytesOf(const std::string& text);
// Real files for round trips, the same on every machine: the running test
// program's own file (an executable) and the repository's codec sources, one
// after the other (text). A test fails when they cannot be read.
Bytes TestProgramBytes();
Bytes RepositoryText();
// Reproducible data for round trips.
Bytes PseudoRandomBytes(size_t nCount, uint32_t nSeed);
Bytes RepetitiveText(size_t nCount);
// "0a 1b ..." for failure messages.
std::string HexOf(const Bytes& data, size_t nMax = 64);

// Polls GetZipStatus until the job has ended (or a minute has passed) and
// returns the status (ZipJobWait.cpp: for programs that link the plug-in).
int WaitForZipJob();

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    TzString Wide(const std::string& name) const { return TzFromUtf8(*this / name); }

private:
    std::string m_path;
};

// Collects the texts of AfxMessageBox while it lives.
class MessageCapture {
public:
    MessageCapture();
    ~MessageCapture();
    std::vector<std::string> Messages();

private:
    static void Sink(const WCHAR* pszText, void* pContext);
    CCriticalSection m_lock; // the platform's lock: no std::mutex on every toolchain
    std::vector<std::string> m_messages;
};
