// File operands as the user typed them at the system's prompt, and names
// shown back the way that prompt takes them.
//
// A POSIX shell expands wildcards and removes quotes before a program
// starts, so there every operand stays as it is. cmd and PowerShell hand
// both on to the program: on Windows an operand whose last component holds
// * or ?, typed outside quotes, is expanded here, as dir lists it (hidden
// and system files left out, letters matched without regard to case,
// sorted by name). A quoted pattern is taken as it is.
#pragma once

#include <string>
#include <vector>

enum TzOperandExpansion {
    TZ_OPERAND_AS_TYPED, // no pattern: the operand names one file (or folder)
    TZ_OPERAND_EXPANDED, // a pattern; its matches are in *pNames
    TZ_OPERAND_NO_MATCH, // a pattern that matches nothing
};

// Expands one file operand (UTF-8). Operands are passed in the order they
// stand on the command line, each once: the same text may have been typed
// quoted in one place and bare in another. The matches keep the folder as
// the user typed it.
TzOperandExpansion TzExpandOperand(const std::string& operand, std::vector<std::string>* pNames);

// The separator that joins names below a folder the user named: '/' on
// POSIX; on Windows the last one typed in the folder's name ('/' or '\'),
// a backslash when none was typed.
char TzSeparatorTypedIn(const std::string& folder);

enum TzNameQuoting {
    TZ_QUOTE_POSIX, // single quotes and backslash escapes, as a POSIX shell reads them
    TZ_QUOTE_CMD,   // double quotes around a name with spaces, backslashes as they are
};
// How this system's prompt takes a name that needs quoting.
TzNameQuoting TzShellQuoting();
