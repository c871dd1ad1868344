// SPDX-License-Identifier: GPL-3.0-or-later

/*  Whole component states through the built VST3, as a host hands one over
    when it opens a project or loads a .vstpreset: the bytes go to the
    component's setState and the controller's setComponentState, so JUCE's
    client reads its own trailer (and its private data) before the plug-in's
    reader sees anything. The bundle is the address-sanitizer tree's, its
    wrapper and the plug-in's own code instrumented for coverage. Beyond
    surviving it, whatever the plug-in took in must save, restore into another
    instance with the same values, and save again with the same bytes.
*/

#include "helpers/vst3host/PlugIn.h"
#include "FuzzerEntryPoints.h"

#include <pluginterfaces/vst/vstspeaker.h>
#include <public.sdk/source/common/memorystream.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace sdkHost;

namespace
{
    // Made once: a host keeps its instances, and a new one per input would fuzz JUCE's start-up.
    PlugIn* restored = nullptr;
    PlugIn* reopened = nullptr;

    void fail (const char* why)
    {
        std::fprintf (stderr, "VST3 state fuzzer: %s\n", why);
        std::abort();
    }

    void restore (PlugIn& plugIn, const void* data, size_t size)
    {
        auto* forComponent = new MemoryStream (const_cast<void*> (data), (TSize) size);
        auto* forController = new MemoryStream (const_cast<void*> (data), (TSize) size);
        plugIn.component->setState (forComponent);
        plugIn.controller->setComponentState (forController);
        forComponent->release();
        forController->release();
    }

    std::string stateOf (PlugIn& plugIn)
    {
        auto* stream = new MemoryStream();

        if (plugIn.component->getState (stream) != kResultOk)
            fail ("the plug-in could not save");

        std::string bytes (stream->getData(), (size_t) stream->getSize());
        stream->release();
        return bytes;
    }

    std::vector<double> valuesOf (PlugIn& plugIn)
    {
        std::vector<double> values;

        for (auto id : plugIn.parameterIds)
            values.push_back (plugIn.controller->getParamNormalized (id));

        return values;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    restored = new PlugIn (Vst::SpeakerArr::kStereo);
    reopened = new PlugIn (Vst::SpeakerArr::kStereo);

    if (! restored->ready || ! reopened->ready)
        fail ("the plug-in did not load");

    // Closed as a host closes them, before the plug-in's own statics go
    // (JUCE's leak detector counts what is left then).
    std::atexit ([]
    {
        delete reopened;
        delete restored;
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    restore (*restored, data, size);

    const auto saved = stateOf (*restored);
    restore (*reopened, saved.data(), saved.size());

    if (valuesOf (*reopened) != valuesOf (*restored))
        fail ("a saved state restored to other values");

    if (stateOf (*reopened) != saved)
        fail ("a restored state saved to other bytes");

    return 0;
}
