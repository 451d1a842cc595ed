#include "platform/ProgramEntry.h"

// POSIX programs receive their arguments as bytes; ours are UTF-8.
int main(int argc, char** argv)
{
    return TzProgramMain(argc, argv);
}
