// What the shell shows to tests: its window and commands (the door), the
// Settings with their option lists, and the program's command line.
#pragma once

#include "shell/command_line.h"
#include "shell/settings.h"
#include "shell/shell.h"
