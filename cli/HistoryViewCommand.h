// tarnzip history status and tarnzip history verify.
#pragma once

#include "cli/ToolCommand.h"

// args[0] is "status" or "verify".
int RunHistoryViewCommand(const ToolArgs& args);
