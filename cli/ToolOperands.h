// The file operands of a command as the user meant them: the patterns that
// a Windows prompt leaves to the program, expanded (platform/ShellOperands.h).
#pragma once

#include <string>
#include <vector>

// Each operand, or the files its pattern matches. A pattern that matches
// nothing is reported as an error line and left out, and *pbNoMatch is set.
std::vector<std::string> ExpandFileOperands(const std::vector<std::string>& operands, bool* pbNoMatch);
