// SPDX-License-Identifier: GPL-3.0-or-later

/*  The VST3 built for Windows, loaded as a Windows host loads it (the binary
    in the bundle, through the SDK's interfaces alone) and run under Wine: its
    factory and nine parameters, a saved state that restores byte for byte,
    the factory presets of the Windows zip (saved by the Linux build) taken
    and saved back byte for byte, and its window, opened in a window of the
    host's and captured, for the test to hold to the pedal drawn on Linux.

    VO3_CAPTURE names the file the window's capture is written to (PPM);
    VO3_VSTPRESETS the folder of factory presets to load.
*/

#include "FactoryPresets.h"
#include "HostWindow.h"
#include "WindowCapture.h"
#include "helpers/vst3host/HostSession.h"
#include "files/VstPresetFile.h"

#include <base/source/fstring.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/vstspeaker.h>
#include <public.sdk/source/common/memorystream.h>

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace sdkHost;

namespace
{
    std::u16string titleOf (const Vst::ParameterInfo& info) { return reinterpret_cast<const char16_t*> (info.title); }

    /** A component's state, as a host saves it into its project. */
    std::vector<char> stateOf (Vst::IComponent& component)
    {
        auto* stream = new MemoryStream();
        std::vector<char> bytes;

        if (component.getState (stream) == kResultOk)
            bytes.assign (stream->getData(), stream->getData() + stream->getSize());

        stream->release();
        return bytes;
    }

    void restore (PlugIn& plugIn, const std::vector<char>& bytes)
    {
        auto* forComponent = new MemoryStream (const_cast<char*> (bytes.data()), (TSize) bytes.size());
        auto* forController = new MemoryStream (const_cast<char*> (bytes.data()), (TSize) bytes.size());
        EXPECT_EQ (plugIn.component->setState (forComponent), kResultOk);
        EXPECT_EQ (plugIn.controller->setComponentState (forController), kResultOk);
        forComponent->release();
        forController->release();
    }
}

//==============================================================================
TEST (Vst3OnWindows, TheFactoryHasTheTwoClassesAndTheNineParametersInOrder)
{
    Vst3Module module (bundleBinary());
    ASSERT_NE (module.factory, nullptr) << "cannot load " << bundleBinary();

    PFactoryInfo factoryInfo;
    module.factory->getFactoryInfo (&factoryInfo);
    EXPECT_STREQ (factoryInfo.vendor, "Dezovod Vovuda");
    ASSERT_EQ (module.factory->countClasses(), 2);

    for (int32 index = 0; index < 2; ++index)
    {
        PClassInfo info;
        module.factory->getClassInfo (index, &info);
        EXPECT_STREQ (info.name, "VO-3 EQ");
    }

    PlugIn plugIn (Vst::SpeakerArr::kStereo);
    ASSERT_TRUE (plugIn.ready);
    ASSERT_EQ (plugIn.controller->getParameterCount(), 10) << "the nine, and the host's bypass";

    const std::u16string titles[] = { u"100 Hz", u"200 Hz", u"400 Hz", u"800 Hz", u"1.6 kHz", u"3.2 kHz", u"6.4 kHz", u"Level", u"Bypass" };

    for (int32 index = 0; index < 9; ++index)
    {
        Vst::ParameterInfo info {};
        plugIn.controller->getParameterInfo (index, info);
        EXPECT_TRUE (titleOf (info) == titles[index]) << "parameter " << index;
        EXPECT_EQ (info.defaultNormalizedValue, index < 8 ? 0.5 : 0.0) << "parameter " << index;
    }

    Vst::ParameterInfo hostBypass {};
    plugIn.controller->getParameterInfo (9, hostBypass);
    EXPECT_NE (hostBypass.flags & Vst::ParameterInfo::kIsBypass, 0);
}

TEST (Vst3OnWindows, AStateSavedIsRestoredAndSavedAgainByteForByte)
{
    std::vector<char> saved;

    {
        PlugIn original (Vst::SpeakerArr::kStereo);
        ASSERT_TRUE (original.ready);

        // Settings as automation delivers them, taken in a block.
        ParameterChanges changes;
        const double values[] = { 0.7, 0.25, 0.5, 0.9, 0.1, 0.55, 0.3, 0.45 };

        for (size_t k = 0; k < 8; ++k)
        {
            auto& queue = changes.queues[k];
            queue.id = original.parameterIds[k];
            queue.count = 1;
            queue.points[0] = { 0, values[k] };
            ++changes.count;
        }

        std::vector<float> left (64, 0.1f), right (64, -0.1f);
        float* channels[] = { left.data(), right.data() };
        ASSERT_TRUE (original.processBlock (channels, channels, 2, 64, &changes));
        saved = stateOf (*original.component);
    }

    ASSERT_FALSE (saved.empty());

    PlugIn restored (Vst::SpeakerArr::kStereo);
    ASSERT_TRUE (restored.ready);
    restore (restored, saved);
    EXPECT_EQ (stateOf (*restored.component), saved);
    EXPECT_NEAR (restored.controller->getParamNormalized (restored.parameterIds[3]), 0.9, 1.0e-4);
}

TEST (Vst3OnWindows, TheFactoryPresetsLoadWithTheTablesValuesAndSaveBackByteForByte)
{
    const auto* folder = std::getenv ("VO3_VSTPRESETS");
    ASSERT_NE (folder, nullptr) << "VO3_VSTPRESETS names the zip's preset folder";

    for (const auto& preset : vo3::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        std::ifstream in (std::string (folder) + "/" + preset.name + ".vstpreset", std::ios::binary);
        ASSERT_TRUE (in.good());
        const std::string file { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };

        // The component's state in it, as a Windows host hands it over.
        const auto component = vo3cli::componentStateOf (file);
        ASSERT_TRUE (component.has_value()) << "not a .vstpreset of VO-3 EQ";
        const std::vector<char> state (component->begin(), component->end());

        PlugIn plugIn (Vst::SpeakerArr::kStereo);
        ASSERT_TRUE (plugIn.ready);
        restore (plugIn, state);
        EXPECT_EQ (stateOf (*plugIn.component), state);

        for (size_t k = 0; k < (size_t) vo3::numBands + 1; ++k)
        {
            const auto db = k < (size_t) vo3::numBands ? preset.gainsDb[k] : preset.levelDb;
            EXPECT_NEAR (plugIn.controller->getParamNormalized (plugIn.parameterIds[k]), (db + 15.0) / 30.0, 1.0e-5) << k;
        }
    }
}

TEST (Vst3OnWindows, TheWindowOpensAt360By400AndDrawsThePedal)
{
    PlugIn plugIn (Vst::SpeakerArr::kStereo);
    ASSERT_TRUE (plugIn.ready);

    auto* view = plugIn.controller->createView (Vst::ViewType::kEditor);
    ASSERT_NE (view, nullptr);
    EXPECT_EQ (view->isPlatformTypeSupported (kPlatformTypeHWND), kResultTrue);

    ViewRect size;
    ASSERT_EQ (view->getSize (&size), kResultOk);
    EXPECT_EQ (size.getWidth(), 360);
    EXPECT_EQ (size.getHeight(), 400);

    auto* window = vo3test::makeHostWindow (size.getWidth(), size.getHeight());
    ASSERT_NE (window, nullptr);
    ShowWindow (window, SW_SHOWNORMAL);
    ASSERT_EQ (view->attached (window, kPlatformTypeHWND), kResultOk);
    vo3test::serveMessages (2500);

    const auto pixels = vo3test::capture (window, size.getWidth(), size.getHeight());

    // The pedal, not an empty window: many colours, from the dark face to the lettering.
    EXPECT_GT (vo3test::coloursIn (pixels), 50u);

    if (const auto* path = std::getenv ("VO3_CAPTURE"))
    {
        EXPECT_TRUE (vo3test::writePpm (path, size.getWidth(), size.getHeight(), pixels)) << "cannot write " << path;
    }

    view->removed();
    view->release();
    DestroyWindow (window);
}
