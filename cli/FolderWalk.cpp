/*
 * Turns command operands into a flat list of files. ContainerOperands passes plain operands
 * straight through and hands folders to WalkFolder, which gathers entries that carry a skip reason
 * or none; those without one are then filtered by name ending. A failure is reported and flagged,
 * and the remaining operands still get their turn.
 */
#include "cli/FolderWalk.h"

#include "cli/ToolOutput.h"
#include "platform/FileSystem.h"
#include "platform/ShellOperands.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool WalkFolder(const std::string& folder, std::vector<WalkEntry>* pEntries, std::string* pError)
{
    // Names below it are joined as the user typed the folder's name.
    const char cSeparator = TzSeparatorTypedIn(folder);
    std::string base = folder;
    // "logs" and "logs/" both give "logs/a.tz".
    if (base.empty() || (base.back() != '/' && base.back() != cSeparator))
        base += cSeparator;
    // Goes through the same path conversion as the iterator's names, so that its length is the
    // prefix to cut from them.
    const std::string root = fs::u8path(folder).u8string();
    std::vector<WalkEntry>& entries = *pEntries;
    std::error_code ec;
    fs::recursive_directory_iterator it(fs::u8path(folder), fs::directory_options::none, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Looks at the link itself, so a link to a folder is not taken for a folder and gets its
        // skip reason below.
        const fs::file_status status = it->symlink_status();
        if (fs::is_directory(status))
            continue;
        WalkEntry entry;
        std::string below = it->path().u8string().substr(root.size());
        below.erase(0, below.find_first_not_of((char)fs::path::preferred_separator));
        std::replace(below.begin(), below.end(), (char)fs::path::preferred_separator, cSeparator);
        entry.path = base + below;
        if (fs::is_symlink(status))
            entry.pszSkip = "a link (links are not followed)";
        else if (!fs::is_regular_file(status))
            entry.pszSkip = "not a regular file";
        entries.push_back(entry);
    }
    // Directory iteration has no set order. The vector is not cleared first, so entries the caller
    // left in it are sorted in too.
    std::sort(entries.begin(), entries.end(), [](const WalkEntry& a, const WalkEntry& b) { return a.path < b.path; });
    if (ec && pError)
        *pError = ec.message();
    return !ec;
}

namespace {

// Folds only A to Z, and only in name: pszEnd must be lower case, or it never matches.
bool EndsWithNoCase(const std::string& name, const char* pszEnd)
{
    const std::string end = pszEnd;
    if (name.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char c = name[name.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = (char)(c - 'A' + 'a');
        if (c != end[i])
            return false;
    }
    return true;
}

} // namespace

std::vector<std::string> ContainerOperands(const std::vector<std::string>& operands, bool bRecursive, bool bVerbose,
                                           bool* pbFailed)
{
    std::vector<std::string> files;
    for (const std::string& operand : operands) {
        // A name that is no folder, even a missing one, stays in the list for the caller to deal
        // with.
        if (operand == STDIO_NAME || !TzIsDirectory(TzFromUtf8(operand).c_str())) {
            files.push_back(operand);
            continue;
        }
        if (!bRecursive) {
            ToolError(DisplayName(operand) + ": is a folder (use -r to work on the files below it)");
            *pbFailed = true;
            continue;
        }
        std::vector<WalkEntry> entries;
        std::string error;
        if (!WalkFolder(operand, &entries, &error)) {
            ToolError(DisplayName(operand) + ": " + error);
            *pbFailed = true;
        }
        // Also runs after a broken walk, over the entries found until then.
        for (const WalkEntry& entry : entries) {
            const char* pszSkip = entry.pszSkip;
            // The walk's own reason wins: a link named a.tz stays skipped as a link.
            if (!pszSkip && !EndsWithNoCase(entry.path, ".tz") && !EndsWithNoCase(entry.path, ".hsz"))
                pszSkip = "not named like a container (.tz, .hsz)";
            if (!pszSkip)
                files.push_back(entry.path);
            else if (bVerbose)
                std::printf("skipped %s: %s\n", DisplayName(entry.path).c_str(), pszSkip);
        }
    }
    return files;
}
