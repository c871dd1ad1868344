// SPDX-License-Identifier: GPL-3.0-or-later

#include "PluginProcessor.h"
#include "Identity.h"
#include "SwitchParameter.h"
#include "editor/PluginEditor.h"

#include <cmath>

//==============================================================================
namespace
{
    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };
}

//==============================================================================
juce::AudioProcessorValueTreeState::ParameterLayout Vo3Processor::createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    for (const auto& parameter : vo3::parameters)
    {
        const juce::ParameterID id { parameter.id, 1 };

        if (parameter.isSwitch)
            parameters.push_back (std::make_unique<SwitchParameter> (id, parameter.name, parameter.defaultValue > 0.5f));
        else
            parameters.push_back (std::make_unique<juce::AudioParameterFloat> (
                id, parameter.name, juce::NormalisableRange<float> { parameter.minimum, parameter.maximum, parameter.step },
                parameter.defaultValue));
    }

    return { parameters.begin(), parameters.end() };
}

//==============================================================================
Vo3Processor::Vo3Processor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, vo3::stateRootName, createLayout())
{
    for (size_t parameter = 0; parameter < rawValues.size(); ++parameter)
        rawValues[parameter] = apvts.getRawParameterValue (vo3::parameters[parameter].id);

    // The order in which the value tree state lists the parameters, and so
    // every save. Noted once here, so that a restore, whichever thread a host
    // calls it on, never has to read the live tree.
    for (const auto& child : apvts.state)
        if (auto* parameter = apvts.getParameter (child[idProperty].toString()))
            parametersInSavedOrder.push_back (parameter);

    jassert (parametersInSavedOrder.size() == (size_t) getParameters().size());
}

Vo3Processor::~Vo3Processor() = default;

//==============================================================================
const juce::String Vo3Processor::getName() const { return VO3_PRODUCT_NAME; }

void Vo3Processor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;
    vo3::prepare (channels, sampleRate);
    setLatencySamples (0);
}

void Vo3Processor::releaseResources() {}

void Vo3Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    const auto settings = vo3::BlockSettings::take ([this] (int parameter) { return rawValue (parameter).load(); });

    if (settings.bypassed)
        return;

    vo3::processBlock (channels, buffer.getArrayOfWritePointers(), juce::jmin (buffer.getNumChannels(), 2), numSamples,
                       settings, currentSampleRate);
}

std::atomic<float>& Vo3Processor::rawValue (int parameter) const
{
    return *rawValues[(size_t) parameter];
}

double Vo3Processor::getTailLengthSeconds() const { return 0.0; }
bool Vo3Processor::acceptsMidi() const { return false; }
bool Vo3Processor::producesMidi() const { return false; }
bool Vo3Processor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* Vo3Processor::createEditor() { return new Vo3Editor (*this); }
bool Vo3Processor::hasEditor() const { return true; }

int Vo3Processor::getNumPrograms() { return 1; }
int Vo3Processor::getCurrentProgram() { return 0; }
void Vo3Processor::setCurrentProgram (int) {}
const juce::String Vo3Processor::getProgramName (int) { return {}; }
void Vo3Processor::changeProgramName (int, const juce::String&) {}

//==============================================================================
void Vo3Processor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Vo3Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Whatever a host hands us, nothing may escape back into it: a block that
    // cannot be taken in full is ignored, and the parameters keep their values.
    try
    {
        if (sizeInBytes <= 0)
            return;

        if (const auto saved = vo3::readStateBlock (data, (size_t) sizeInBytes))
            if (juce::String::fromUTF8 (saved->rootName.c_str()).equalsIgnoreCase (apvts.state.getType().toString()))
                apvts.replaceState (parameterTreeFrom (*saved));
    }
    catch (...)
    {
    }
}

double Vo3Processor::restoredValue (const juce::RangedAudioParameter& parameter, const vo3::SavedParameter& saved)
{
    // A child without a value stands for the default, as in the value tree
    // state; a value that is no number, or NaN, says nothing, and the
    // parameter keeps its own.
    if (! saved.value.has_value())
        return parameter.convertFrom0to1 (parameter.getDefaultValue());

    const auto number = vo3::parseStateNumber (*saved.value);

    if (! number.has_value() || std::isnan (*number))
        return apvts.getRawParameterValue (parameter.paramID)->load();

    return *number;
}

juce::ValueTree Vo3Processor::parameterTreeFrom (const vo3::SavedState& saved)
{
    // Built from the ids and values alone, one child per parameter in the
    // order our own saves list them: nothing else the block carries reaches
    // the parameter state, so the next save holds exactly the nine parameters
    // again, byte for byte what was restored when it came from us.
    juce::ValueTree tree { juce::Identifier (juce::String::fromUTF8 (saved.rootName.c_str())) };

    for (const auto* parameter : parametersInSavedOrder)
    {
        // As the value tree state reads a tree: the last child with the id counts.
        const vo3::SavedParameter* named = nullptr;

        for (const auto& candidate : saved.parameters)
            if (candidate.id == parameter->paramID.toStdString())
                named = &candidate;

        const auto value = named != nullptr ? restoredValue (*parameter, *named)
                                            : (double) apvts.getRawParameterValue (parameter->paramID)->load();

        tree.appendChild (juce::ValueTree { "PARAM", { { idProperty, parameter->paramID }, { valueProperty, value } } }, nullptr);
    }

    return tree;
}

bool Vo3Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();

    if (input != layouts.getMainOutputChannelSet())
        return false;

    if (input == juce::AudioChannelSet::mono())
        return true;

    return input == juce::AudioChannelSet::stereo();
}

//==============================================================================
void Vo3Processor::applyFactoryPreset (const vo3::FactoryPreset& preset)
{
    const auto& parameters = getParameters();

    for (int k = 0; k < vo3::numParameters; ++k)
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[k]))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.parameterValue (k)));
}

const vo3::FactoryPreset* Vo3Processor::factoryPresetInUse() const
{
    for (const auto& preset : vo3::factoryPresets)
    {
        bool same = true;

        for (int k = 0; k < vo3::bypassParameter && same; ++k)
            same = std::abs (rawValue (k).load() - preset.parameterValue (k)) < vo3::stepDb / 2;

        if (same)
            return &preset;
    }

    return nullptr;
}

void Vo3Processor::resetParameters()
{
    for (auto* parameter : getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vo3Processor();
}
