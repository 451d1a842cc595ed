// What -r takes below a folder, for every command that walks one.
#pragma once

#include <string>
#include <vector>

struct WalkEntry {
    std::string path;              // joined with the separator the user typed
    const char* pszSkip = nullptr; // why it is not a file to take, or nullptr
};

// Every entry below folder but the folders themselves, sorted by name. Links
// are not followed, into folders or to files: they and anything that is not
// a regular file come with the reason they are skipped. FALSE, with the
// reason in *pError, when the walk broke off (what it found is kept).
bool WalkFolder(const std::string& folder, std::vector<WalkEntry>* pEntries, std::string* pError);

// The files test and list take: each operand as it is, and with bRecursive
// the files below a folder operand that are named like containers (.tz,
// .hsz), with a line for each one skipped under bVerbose. A folder without
// bRecursive, or a walk that broke off, is reported and sets *pbFailed.
std::vector<std::string> ContainerOperands(const std::vector<std::string>& operands, bool bRecursive, bool bVerbose,
                                           bool* pbFailed);
