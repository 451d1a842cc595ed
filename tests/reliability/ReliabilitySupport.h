// Helpers of the reliability tests: compressed forms of test data, a
// snapshot of a folder tree, and jobs run through the plug-in's exports.
#pragma once

#include "TestSupport.h"

#include <map>
#include <string>
#include <vector>

// data as a container of the codec, written through the codec's own writer.
Bytes PackedAs(int nType, const Bytes& data);

// Every file and folder below root, by path relative to it; a folder maps
// to the text "<folder>".
typedef std::map<std::string, Bytes> FolderSnapshot;
FolderSnapshot SnapshotOf(const std::string& root);
// The file through the platform's own files, which take paths the
// runtime's may not. FALSE when it cannot be read.
bool ReadThroughPlatform(const std::string& path, Bytes* pData);

// Waits for the running job of the plug-in to end; the status it ended with.

// What a job did, as the host sees it.
struct JobOutcome {
    int nStart = -1;  // the result of ZipFunction
    int nStatus = -1; // the status the job ended with (unchanged when not started)
    std::vector<std::string> messages;
    bool operator==(const JobOutcome& o) const
    {
        return nStart == o.nStart && nStatus == o.nStatus && messages == o.messages;
    }
};
std::ostream& operator<<(std::ostream& os, const JobOutcome& o);

// Starts a job with ZipFunction, waits for it and collects its messages.
JobOutcome RunZipJob(int nOperation, int nMode, const WCHAR* pszStartDate, const WCHAR* pszPath,
                     const WCHAR* pszTargetPath, int nGroup, int nDays);

// A path of exactly nChars characters below root (folders of it created),
// whose last part is a file name not yet taken.
std::string PathOfLength(const std::string& root, size_t nChars);

// TRUE when the platform's files take paths of nChars characters (Windows
// without long-path support stops at 259).
bool PlatformTakesPathsOf(const std::string& scratch, size_t nChars);

// TRUE when the permissions of a file keep this process from reading it
// (not so for root).
bool PermissionsBite(const std::string& scratch);
