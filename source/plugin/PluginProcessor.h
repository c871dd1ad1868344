// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Parameters.h"
#include "FactoryPresets.h"
#include "engine/Engine.h"
#include "state/ParameterState.h"
#include "state/StateReader.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

//==============================================================================
/** The effect as the host sees it: nine parameters, mono or stereo audio
    through two equaliser channels, and the saved state. */
class Vo3Processor : public juce::AudioProcessor
{
public:
    static constexpr int numBands = vo3::numBands;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    Vo3Processor();
    ~Vo3Processor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Gives every parameter the preset's value (bypass off), telling the
        host and the editor, as picking a preset in a host's menu does. */
    void applyFactoryPreset (const vo3::FactoryPreset&);

    /** The factory preset whose bands and level the parameters hold now,
        whether bypassed or not; null when the sound is none of them. */
    const vo3::FactoryPreset* factoryPresetInUse() const;

    /** Every parameter back to where the pedal starts, telling the host. */
    void resetParameters();

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

private:
    juce::ValueTree parameterTreeFrom (const vo3::SavedState&);
    double restoredValue (const juce::RangedAudioParameter&, const vo3::SavedParameter&);
    std::atomic<float>& rawValue (int parameter) const;

    std::array<std::atomic<float>*, vo3::numParameters> rawValues {};   // in host order
    vo3::ChannelPair channels;
    std::vector<const juce::RangedAudioParameter*> parametersInSavedOrder;
    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vo3Processor)
};
