// SPDX-License-Identifier: GPL-3.0-or-later

/*  The audio thread's rules, proved rather than promised: processBlock makes no
    heap allocation, takes no lock and makes no system call.
*/

#include "helpers/AudioThreadWatchers.h"
#include "helpers/ProcessorDriver.h"
#include "helpers/Signals.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <limits>
#include <mutex>

using namespace processorDriver;
using namespace audioThreadWatchers;

namespace
{
    /** A processor with its nine raw parameter values at hand, looked up in
        advance as a host's automation would have them. */
    struct Automatable
    {
        Vo3Processor& processor;
        std::array<std::atomic<float>*, 9> raw;

        explicit Automatable (Vo3Processor& p) : processor (p)
        {
            const auto ids = allIds();

            for (size_t k = 0; k < raw.size(); ++k)
                raw[k] = processor.apvts.getRawParameterValue (ids[k]);
        }
    };

    /** Everything a host may do to the audio thread: blocks of any size, mono
        and stereo, dense automation, bypass on and off, NaN and infinity in
        the input, silence. All buffers exist before the first block. */
    long runHostileSession (Automatable& stereo, Automatable& mono, std::vector<juce::AudioBuffer<float>>& buffers)
    {
        juce::MidiBuffer midi;
        long blocks = 0;
        unsigned int seed = 1;

        for (int round = 0; round < 400; ++round)
        {
            seed = seed * 1664525u + 1013904223u;

            for (size_t k = 0; k < 8; ++k)
            {
                const auto value = -15.0f + 30.0f * (float) ((seed >> (k * 3)) & 1023u) / 1023.0f;
                stereo.raw[k]->store (value);
                mono.raw[k]->store (value);
            }

            stereo.raw[8]->store (round % 37 < 3 ? 1.0f : 0.0f);

            auto& buffer = buffers[(size_t) round % buffers.size()];
            (buffer.getNumChannels() == 1 ? mono : stereo).processor.processBlock (buffer, midi);
            ++blocks;
        }

        return blocks;
    }
}

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocksNorCallsTheKernel)
{
    auto stereoProcessor = makePrepared (48000.0, 2, 4096);
    auto monoProcessor = makePrepared (44100.0, 1, 4096);
    Automatable stereo { *stereoProcessor }, mono { *monoProcessor };

    std::vector<juce::AudioBuffer<float>> buffers;

    for (auto size : { 1, 7, 64, 512, 4096 })
        for (int channels : { 1, 2 })
        {
            juce::AudioBuffer<float> buffer (channels, size);

            for (int c = 0; c < channels; ++c)
            {
                const auto noise = signals::noise ((size_t) size, (unsigned) (size + c));
                buffer.copyFrom (c, 0, noise.data(), size);
            }

            buffers.push_back (buffer);
        }

    buffers[3].setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffers[5].setSample (1, 100, std::numeric_limits<float>::infinity());
    buffers.push_back (juce::AudioBuffer<float> (2, 512));
    buffers.back().clear();

    long blocks = 0;
    const auto counts = countDuring ([&] { blocks = runHostileSession (stereo, mono, buffers); });

    EXPECT_GT (blocks, 0);
    EXPECT_EQ (counts.allocations, 0) << "heap allocations in " << blocks << " blocks";
    EXPECT_EQ (counts.locks, 0) << "locks taken in " << blocks << " blocks";

    const auto child = runWithoutSystemCalls ([&] { return runHostileSession (stereo, mono, buffers); });

    if (! child.kernelChecks)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode: system calls were not checked";

    EXPECT_FALSE (child.killed) << "processBlock made a system call";
    EXPECT_EQ (child.result, blocks);
}

TEST (AudioThread, TheWatchersCatchWhatTheyWatchFor)
{
    // The counters and the seccomp child must be able to fail, or the test
    // above proves nothing.
    std::mutex mutex;
    static int* volatile allocated = nullptr;   // volatile: the allocation may not be optimised away

    const auto counts = countDuring ([&]
    {
        allocated = new int (3);
        delete allocated;
        mutex.lock();
        mutex.unlock();
    });

    EXPECT_GT (counts.allocations, 0);
    EXPECT_GT (counts.locks, 0);

    const auto child = runWithoutSystemCalls ([] { return (long) getpid(); });

    if (! child.kernelChecks)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode";

    EXPECT_TRUE (child.killed);
}
