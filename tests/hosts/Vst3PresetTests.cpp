// SPDX-License-Identifier: GPL-3.0-or-later

/*  The factory .vstpreset files, as a VST3 host meets them where they are
    installed: each loads into the plug-in with the table's values, and the
    plug-in saves it back byte for byte, so a host that re-saves a factory
    preset writes the same file; and vo3 renders each file as its name.
*/

#include "FactoryPresets.h"
#include "hosts/LinuxHosts.h"
#include "helpers/ToolTestSupport.h"

#include <set>

using namespace toolTests;

namespace
{
    /** The folder of factory presets under test: the build's, or (in the package check) the installed one. */
    juce::File presetFolder()
    {
        if (auto* installed = std::getenv ("VO3_TEST_VSTPRESETS"))
            return juce::File (installed);

        return juce::File (VO3_VSTPRESETS_PATH);
    }
}

TEST (FactoryVstPresets, TheFolderHoldsOneFilePerPresetNamedAsIt)
{
    std::set<std::string> found, expected;

    for (const auto& file : presetFolder().findChildFiles (juce::File::findFiles, false, "*"))
        found.insert (file.getFileName().toStdString());

    for (const auto& preset : vo3::factoryPresets)
        expected.insert (std::string (preset.name) + ".vstpreset");

    EXPECT_EQ (found, expected) << presetFolder().getFullPathName();
}

TEST (FactoryVstPresets, EachLoadsWithTheTablesValuesAndSavesBackByteForByte)
{
    for (const auto& preset : vo3::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        juce::MemoryBlock file;
        ASSERT_TRUE (presetFolder().getChildFile (juce::String (preset.name) + ".vstpreset").loadFileAsData (file));

        // A fresh instance, moved away from every value first, so that nothing passes by chance.
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);

        for (auto* parameter : plugin->getParameters())
            parameter->setValueNotifyingHost (parameter == plugin->getBypassParameter() ? 0.0f : 0.9f);

        ASSERT_TRUE (vo3host::loadVstPreset (*plugin, file));

        for (int band = 0; band < vo3::numBands; ++band)
            EXPECT_NEAR (-15.0f + 30.0f * parameterNamed (*plugin, vo3::bands[(size_t) band].name)->getValue(),
                         preset.gainsDb[(size_t) band], 1.0e-4f) << vo3::bands[(size_t) band].name;

        EXPECT_NEAR (-15.0f + 30.0f * parameterNamed (*plugin, "Level")->getValue(), preset.levelDb, 1.0e-4f);

        for (auto* parameter : plugin->getParameters())
            if (parameter->getName (100) == "Bypass")
                EXPECT_EQ (parameter->getValue(), 0.0f) << (parameter == plugin->getBypassParameter() ? "the host's" : "the pedal's");

        const auto savedBack = vo3host::vstPreset (*plugin);
        EXPECT_TRUE (savedBack == file) << "saved back " << savedBack.getSize() << " bytes, loaded " << file.getSize();
    }
}

TEST (FactoryVstPresets, Vo3RendersEachFileAsItsName)
{
    Workspace files;
    writeAudio (files["in.wav"], SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, {}, floatNoise (2 * 6000));

    for (const auto& preset : vo3::factoryPresets)
    {
        SCOPED_TRACE (preset.name);
        const auto path = presetFolder().getChildFile (juce::String (preset.name) + ".vstpreset").getFullPathName().toStdString();

        ASSERT_EQ (runTool ({ "render", files["in.wav"], files["by-file.wav"], "--preset", path }).exitCode, 0);
        ASSERT_EQ (runTool ({ "render", files["in.wav"], files["by-name.wav"], "--preset", preset.name }).exitCode, 0);
        EXPECT_EQ (readAudio (files["by-file.wav"]).floats, readAudio (files["by-name.wav"]).floats);
    }
}
