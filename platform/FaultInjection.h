// A test seam: makes the n-th file operation of chosen kinds fail with a
// chosen error, as a full disk or a failing device would, or holds one
// until the test lets it go. Inert until armed; the backends ask it before
// every open, read, write, flush, rename, exchange and delete.
#pragma once

#include "platform/Types.h"

enum {
    TZ_FAULT_OPEN = 1,
    TZ_FAULT_READ = 2,
    TZ_FAULT_WRITE = 4,
    TZ_FAULT_FLUSH = 8,
    TZ_FAULT_RENAME = 16,
    TZ_FAULT_DELETE = 32,
    TZ_FAULT_EXCHANGE = 64, // a guarded replacement, before it acts
    TZ_FAULT_ALL = 127,
};

// Counts the operations of the given kinds from now on and fails the
// nNth of them (1-based) with lOsError; nNth 0 only counts, and
// TZ_FAULT_EVERY fails every one of them (a file nobody may read, a dead disk).
constexpr long TZ_FAULT_EVERY = -1;
void TzArmFault(unsigned nKinds, long nNth, long lOsError);
void TzDisarmFault();
// Operations of the armed kinds since TzArmFault, and how many of them
// were made to fail: a test sees that its fault fired.
long TzFaultCount();
long TzFaultsFired();
// Holds the next file operation of the given kinds, on whichever thread it
// comes, until TzReleaseFaultPause: a test sees a job at a known point.
void TzArmFaultPause(unsigned nKinds);
// TRUE once an operation is held; FALSE after about nMilliseconds without.
bool TzWaitFaultPaused(unsigned nMilliseconds);
// As TzArmFaultPause for the next open of a file of this name (the last part
// of its path), on whichever thread: a test changes that file while the
// thread about to open it holds nothing, when threads work ahead.
void TzArmFaultPauseAtOpen(const WCHAR* pszName);
// Lets the held operation go on (or disarms a pause nothing reached).
void TzReleaseFaultPause();

// A held operation for a test that runs the tool as a separate process: with
// TARNZIP_TEST_HOLD=KIND,N,FLAG in the environment (KIND one of open, read,
// write, flush, rename, delete), the N-th operation of that kind creates the
// file FLAG and waits until the test removes it (a minute at most). The test
// does its part at that moment, e.g. makes the file a rename meets.

// How the no-replace move finds the file system, for tests of its fallback
// (POSIX; Windows has none): as it is, without the no-replace flag (the
// move links and unlinks), or without the flag and without links (the move
// refuses).
enum {
    TZ_RENAME_AS_IS = 0,
    TZ_RENAME_NO_FLAG,
    TZ_RENAME_NO_FLAG_NO_LINK,
};
void TzSetRenameSupport(int nSupport);
int TzRenameSupport();

// Calls pfnHook on the thread of the nNth operation of the given kinds
// (1-based), before that operation goes on: a test sees what a program does
// when something happens at a known point of its work.
void TzArmFaultHook(unsigned nKinds, long nNth, void (*pfnHook)());

// For the backends: TRUE when this operation is to fail, with its error.
// An open passes its path.
bool TzFaultHit(unsigned nKind, long* plOsError, const WCHAR* pszPath = nullptr);
