/*
 * Builds the file list operand by operand, so that the matches of a pattern stand where the
 * pattern stood.
 */
#include "cli/ToolOperands.h"

#include "cli/ToolCommand.h"
#include "cli/ToolOutput.h"
#include "platform/ShellOperands.h"

std::vector<std::string> ExpandFileOperands(const std::vector<std::string>& operands, bool* pbNoMatch)
{
    std::vector<std::string> files;
    std::vector<std::string> matches;
    for (const std::string& operand : operands) {
        switch (TzExpandOperand(operand, &matches)) {
        case TZ_OPERAND_AS_TYPED:
            files.push_back(operand);
            break;
        case TZ_OPERAND_EXPANDED:
            files.insert(files.end(), matches.begin(), matches.end());
            break;
        case TZ_OPERAND_NO_MATCH:
            // The other operands still count. The flag is never cleared here, so the caller must
            // start it at false.
            ToolError(DisplayName(operand) + ": no file matches");
            *pbNoMatch = true;
            break;
        }
    }
    return files;
}
