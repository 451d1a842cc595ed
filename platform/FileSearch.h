// CFileSearch: the files of one folder whose names match a pattern, as the
// runtime's wide-character file search yields them.
//
// The pattern is a folder followed by a name in which "?" stands for one
// character and "*" for any run of characters; letters match without regard
// to case, so "*.hst" also yields "0A150305.HST". Folders are never yielded.
//
// The names are read once, when the search starts: files created or removed
// while the caller works through them neither appear nor vanish. On POSIX the
// names come sorted by their UTF-16 code units, so a search of the same
// folder always yields the same order; names that are not valid UTF-8 cannot
// be named in UTF-16 and are left out. On Windows the order is the file
// system's own, and the system's matching also tries each file's short 8.3
// name, so callers check every name they act on.
#pragma once

#include "platform/Text.h"
#include "platform/Types.h"

#include <vector>

class CFileSearch {
public:
    CFileSearch() = default;
    CFileSearch(const CFileSearch&) = delete;
    CFileSearch& operator=(const CFileSearch&) = delete;

    // Starts a search. TRUE when a first name is ready; FALSE when nothing
    // matches or the folder cannot be read.
    BOOL FindFirst(const WCHAR* pszPattern);
    // Moves to the next name; FALSE after the last.
    BOOL FindNext()
    {
        if (m_nCurrent < m_names.size())
            ++m_nCurrent;
        return m_nCurrent < m_names.size();
    }
    // The current name, without its folder; empty when there is none.
    const WCHAR* GetFileName() const { return m_nCurrent < m_names.size() ? m_names[m_nCurrent].c_str() : TZTEXT(""); }
    void Close()
    {
        m_names.clear();
        m_nCurrent = 0;
    }

private:
    std::vector<TzString> m_names;
    size_t m_nCurrent = 0;
};
