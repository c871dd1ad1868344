/*
 * Connects the host to the equaliser's two channel objects and keeps the parameters in a value
 * tree state. The constructor looks up the atomic behind each parameter once; processBlock loads
 * them at the start of each block and hands the values to Vo3Channel, which works on the buffer in
 * place. prepareToPlay has to run first, since it sets the sample rate and prepares the channels.
 * Saving turns a copy of the tree into binary XML, and restoring completes and cleans the incoming
 * tree before it replaces the current one.
 */
#include "PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "state/StateReader.h"

#include <cmath>
#include <set>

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
    // Values snap to a 0.01 dB grid between -15 and 15: 3.146 becomes 3.15.
    const juce::NormalisableRange<float> gainRange { vo3::minimumDb, vo3::maximumDb, vo3::stepDb };

    for (const auto& band : vo3::bands)
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { band.id, 1 },
                                                                           band.name, gainRange, 0.0f));

    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 },
                                                                       "Level", gainRange, 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 },
                                                                      "Bypass", false));

    // The layout moves the pointers out of the vector and so takes over the parameters.
    return { parameters.begin(), parameters.end() };
}

//==============================================================================
Vo3Processor::Vo3Processor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createLayout())
{
    // The atomics belong to apvts and live as long as it does. Each ID must be one that
    // createLayout registers: for an unknown one the lookup gives null, which processBlock would
    // dereference.
    for (size_t band = 0; band < bandIds.size(); ++band)
        bandGainRaw[band] = apvts.getRawParameterValue (bandIds[band]);

    levelRaw = apvts.getRawParameterValue ("level");
    bypassRaw = apvts.getRawParameterValue ("bypass");
}

Vo3Processor::~Vo3Processor() = default;

//==============================================================================
const juce::String Vo3Processor::getName() const { return "VO-3 EQ"; }

void Vo3Processor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    // Both channels are prepared, even if the host then runs in mono and only the first is used.
    for (auto& channel : channels)
        channel.prepare (sampleRate);

    setLatencySamples (0);
}

void Vo3Processor::releaseResources() {}

void Vo3Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormals to zero until the function returns, so that decaying filter states do not
    // slow the block down.
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    // Outputs without a matching input may hold leftover data. Clearing them before the bypass
    // check keeps them silent in bypass too.
    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Bypass leaves the audio and the channels' state exactly as they are, so
    // the filters carry on from where they stopped when bypass is released.
    if (bypassRaw->load() > 0.5f)
        return;

    std::array<float, numBands> bandGains;

    // Each value is loaded once, so the whole block works towards one set of targets; a change
    // made meanwhile counts from the next block.
    for (size_t band = 0; band < bandGains.size(); ++band)
        bandGains[band] = bandGainRaw[band]->load();

    const auto level = levelRaw->load();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto sampleRate = (float) currentSampleRate;

    // Mono passes null for the second channel and its samples. A buffer without channels matches
    // neither branch and is left alone.
    if (numChannels == 1)
        Vo3Channel::processBlock (channels[0], buffer.getWritePointer (0), nullptr, nullptr,
                                  numSamples, bandGains.data(), level, sampleRate);
    else if (numChannels == 2)
        Vo3Channel::processBlock (channels[0], buffer.getWritePointer (0), &channels[1], buffer.getWritePointer (1),
                                  numSamples, bandGains.data(), level, sampleRate);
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
    // copyState gives a separate tree with the current parameter values, so the live one is not
    // held while the XML is written.
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Vo3Processor::setStateInformation (const void* data, int sizeInBytes)
{
    // Data that gives no XML, or XML whose root tag is not that of the state, changes nothing.
    if (auto xml = vo3::readStateXml (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            restoreParameterTree (juce::ValueTree::fromXml (*xml));
}

void Vo3Processor::restoreParameterTree (juce::ValueTree restored)
{
    // The value tree state would reset every parameter that the restored tree
    // lacks to its default, and would pass a "nan" straight to the audio path.
    // A parameter that the block says nothing sensible about keeps its value.
    std::set<juce::String> mentioned;

    // Children whose ID matches no parameter are left in the tree as they are.
    for (auto child : restored)
    {
        const auto id = child[idProperty].toString();

        if (auto* current = apvts.getRawParameterValue (id))
        {
            mentioned.insert (id);

            // If a band stands at 3.5 dB and its child says nan, the child is set to 3.5.
            if (child.hasProperty (valueProperty) && std::isnan ((float) child[valueProperty]))
                child.setProperty (valueProperty, current->load(), nullptr);
        }
    }

    for (auto* parameter : getParameters())
    {
        // The cast throws for a parameter without an ID; those from createLayout all have one.
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).paramID;

        // A block that mentions only band100 gets children for the other eight parameters here,
        // each with its present value.
        if (mentioned.count (id) == 0)
            restored.appendChild (juce::ValueTree { "PARAM", { { idProperty, id },
                                                               { valueProperty, apvts.getRawParameterValue (id)->load() } } },
                                  nullptr);
    }

    // Comes last, so that the parameters only ever see the completed tree.
    apvts.replaceState (restored);
}

// Accepts mono to mono and stereo to stereo. Unequal layouts fail the first test, and a disabled
// pair fails the other two, so processBlock has at most two main channels to handle.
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
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vo3Processor();
}
