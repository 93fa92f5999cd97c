// The engine's stages, shown to tests and the benchmarks so that each can be
// driven on its own. The program and the other rooms use compose/compose.h.
#pragma once

#include "compose/accompaniment.h"
#include "compose/compose.h"
#include "compose/harmony.h"
#include "compose/key_mode.h"
#include "compose/measure_generators.h"
#include "compose/phrase_plans.h"
#include "compose/pipeline.h"
#include "compose/scale.h"
#include "compose/variations.h"
