// The entry of a program built on this layer: the platform's own main (wmain
// on Windows, which receives the command line in UTF-16) calls this with the
// arguments in UTF-8.
#pragma once

int TzProgramMain(int argc, char** argv);
