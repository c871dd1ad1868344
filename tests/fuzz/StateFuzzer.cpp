// SPDX-License-Identifier: GPL-3.0-or-later

/*  Saved state from anywhere: the strict reader on the raw bytes, and the
    processor restoring them, both as a whole block and as the text of a
    well-formed header. Beyond surviving it, whatever a processor took in must
    save, restore into another instance with the same values, and save again
    with the same bytes.
*/

#include "plugin/PluginProcessor.h"
#include "state/StateReader.h"
#include "helpers/StateBlocks.h"
#include "FuzzerEntryPoints.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    void fail (const char* why)
    {
        std::fprintf (stderr, "state fuzzer: %s\n", why);
        std::abort();
    }

    void checkItRestoresWhatItSaves (Vo3Processor& processor)
    {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        Vo3Processor other;
        other.setStateInformation (saved.getData(), (int) saved.getSize());

        const auto& mine = processor.getParameters();
        const auto& theirs = other.getParameters();

        for (int i = 0; i < mine.size(); ++i)
            if (mine[i]->getValue() != theirs[i]->getValue())
                fail ("a saved state restored to other values");

        juce::MemoryBlock savedAgain;
        other.getStateInformation (savedAgain);

        if (savedAgain != saved)
            fail ("a restored state saved to other bytes");
    }

    void restore (const void* data, size_t size)
    {
        Vo3Processor processor;
        processor.setStateInformation (data, (int) size);
        checkItRestoresWhatItSaves (processor);
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // JUCE's lazily made singletons come into being here, not in a run. JUCE
    // stays up until the process ends: a static initialiser would be torn
    // down after JUCE's own statics.
    juce::initialiseJuce_GUI();
    restore (nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max() - 16)
        return 0;

    vo3::readStateText ({ reinterpret_cast<const char*> (data), size });
    restore (data, size);

    const auto block = stateBlocks::stateBlock (std::string (reinterpret_cast<const char*> (data), size));
    restore (block.data(), block.size());
    return 0;
}
