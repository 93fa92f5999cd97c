/*
 * Lets tests count generator draws and replace their values with a script.
 */
#include "core/core_testing.h"

#include "core/random_source.h"

std::int64_t generatorValuesTaken() { return generatorValuesYielded; }

void scriptGeneratorForTest(const std::int32_t* values, std::int32_t count)
{
    if (count > generatorScriptCapacity) count = generatorScriptCapacity;
    if (count < 0 || values == nullptr) count = 0;
    for (std::int32_t i = 0; i < count; ++i) generatorScript.values[static_cast<std::size_t>(i)] = values[i];
    generatorScript.length = count;
    // An index left from a longer script could lie past the new end.
    generatorScript.next = 0;
}
