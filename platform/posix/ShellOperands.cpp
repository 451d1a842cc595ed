#include "platform/ShellOperands.h"

// The shell has expanded the wildcards already: a * left in an operand is
// part of the file's name.
TzOperandExpansion TzExpandOperand(const std::string&, std::vector<std::string>*)
{
    return TZ_OPERAND_AS_TYPED;
}

char TzSeparatorTypedIn(const std::string&)
{
    return '/';
}

TzNameQuoting TzShellQuoting()
{
    return TZ_QUOTE_POSIX;
}
