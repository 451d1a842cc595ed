// A test seam: makes the n-th file operation of chosen kinds fail with a
// chosen error, as a full disk or a failing device would, or holds one
// until the test lets it go. Inert until armed; the backends ask it before
// every open, read, write, flush, rename and delete.
#pragma once

enum {
    TZ_FAULT_OPEN = 1,
    TZ_FAULT_READ = 2,
    TZ_FAULT_WRITE = 4,
    TZ_FAULT_FLUSH = 8,
    TZ_FAULT_RENAME = 16,
    TZ_FAULT_DELETE = 32,
    TZ_FAULT_ALL = 63,
};

// Counts the operations of the given kinds from now on and fails the
// nNth of them (1-based) with lOsError; nNth 0 only counts, and
// TZ_FAULT_EVERY fails every one of them (a file nobody may read, a dead disk).
constexpr long TZ_FAULT_EVERY = -1;
void TzArmFault(unsigned nKinds, long nNth, long lOsError);
void TzDisarmFault();
// Operations of the armed kinds since TzArmFault.
long TzFaultCount();
// Holds the next file operation of the given kinds, on whichever thread it
// comes, until TzReleaseFaultPause: a test sees a job at a known point.
void TzArmFaultPause(unsigned nKinds);
// TRUE once an operation is held; FALSE after about nMilliseconds without.
bool TzWaitFaultPaused(unsigned nMilliseconds);
// Lets the held operation go on (or disarms a pause nothing reached).
void TzReleaseFaultPause();

// Calls pfnHook on the thread of the nNth operation of the given kinds
// (1-based), before that operation goes on: a test sees what a program does
// when something happens at a known point of its work.
void TzArmFaultHook(unsigned nKinds, long nNth, void (*pfnHook)());

// For the backends: TRUE when this operation is to fail, with its error.
bool TzFaultHit(unsigned nKind, long* plOsError);
