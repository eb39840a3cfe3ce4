#pragma once

// The machine tool's start of the machine includes this name.
#include "archivers/scratch_leftovers.h"
