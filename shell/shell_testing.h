// What the shell shows to tests: its window and commands (the door) and the
// Settings with their option lists.
#pragma once

#include "shell/settings.h"
#include "shell/shell.h"
