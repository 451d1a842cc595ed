// Verification of a history folder's compressed history files: each is
// tested through to its end, and where the day's history file is there too,
// the two must hold the same data; an archive that differs, or holds less,
// is stale (made from the file before it last changed), and one that holds
// all of the history file's data and more is told apart. A name that is a
// link, pipe or device is reported, never opened.
//
// Files are tested several at a time; each file is read once, and the
// results come in the order of the plan whatever the threads did.
#pragma once

#include "history/HistoryFolder.h"
#include "codec/ContainerCheck.h"

#include <cstdint>
#include <vector>

enum HistoryVerifyOutcome {
    HISTORY_VERIFY_WHOLE,      // the archive is whole (and, with a history file, holds its data)
    HISTORY_VERIFY_DAMAGED,    // the archive fails its test; check tells how
    HISTORY_VERIFY_STALE,      // whole, but its data is not the history file's
    HISTORY_VERIFY_UNREADABLE, // a file could not be read; strPath and lOsError tell (the archive: check)
    HISTORY_VERIFY_MORE,       // whole, and holds all of the history file's data and more after it
    HISTORY_VERIFY_NOT_FILE,   // the archive's name is a link, pipe or device: nKind tells; not opened
};
constexpr int HISTORY_VERIFY_OUTCOMES = 6;

struct HistoryVerifyItem {
    int nGroup = 0;
    HistoryDate date;
    TzString strArchive; // names in the folder
    TzString strPlain;   // empty when the day has no history file
    uint64_t nArchiveBytes = 0;
    uint64_t nPlainBytes = 0;

    HistoryVerifyOutcome nOutcome = HISTORY_VERIFY_WHOLE;
    CContainerCheck check;
    uint64_t nDifferAt = 0; // stale: the first byte that differs, or the shorter size
    UINT nKind = 0;         // not a file: TZ_FILE_LINK or TZ_FILE_OTHER
    TzString strPath;       // unreadable: the file
    long lOsError = 0;
};

// Hears of each file when it is done, from whichever thread did it, one
// call at a time.
typedef void (*HISTORY_VERIFY_PROGRESS)(size_t nDone, size_t nTotal, uint64_t nBytes, void* pContext);

// Hears that item nItem of the plan is done, from whichever thread did it,
// one call at a time (with the progress).
typedef void (*HISTORY_VERIFY_ITEM_DONE)(size_t nItem, void* pContext);
// Asked before each file is taken: true leaves it, and every file after it,
// untested (their outcome stays HISTORY_VERIFY_WHOLE, meaning nothing).
typedef bool (*HISTORY_VERIFY_STOP)(void* pContext);

struct HistoryVerifyOptions {
    UINT nJobs = 0; // files at a time; 0: one per processor
    HISTORY_VERIFY_PROGRESS pfnProgress = nullptr;
    void* pProgressContext = nullptr;
    HISTORY_VERIFY_ITEM_DONE pfnItemDone = nullptr;
    void* pItemContext = nullptr;
    HISTORY_VERIFY_STOP pfnStop = nullptr;
    void* pStopContext = nullptr;
};

// Every compressed history file of the folder's range, by group and day;
// with pszFolder (the folder scanned) then every name of a compressed history
// file that is a link, pipe or device and not among them, which the scan
// passes over.
std::vector<HistoryVerifyItem> PlanHistoryVerify(const CHistoryFolder& folder, const WCHAR* pszFolder = nullptr);

// Tests the planned files of the folder, filling in each item's outcome.
// The number of items that are not whole.
size_t RunHistoryVerify(const WCHAR* pszFolder, std::vector<HistoryVerifyItem>& items,
                        const HistoryVerifyOptions& options = HistoryVerifyOptions());
