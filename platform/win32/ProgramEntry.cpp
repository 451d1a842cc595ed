#include "platform/ProgramEntry.h"

#include "platform/Text.h"

#include <string>
#include <vector>

// Linked with -municode: the runtime passes the UTF-16 command line, which
// the narrow main would have squeezed into the ANSI code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args.push_back(TzToUtf8(argv[i]));
    std::vector<char*> pointers;
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return TzProgramMain(argc, pointers.data());
}
