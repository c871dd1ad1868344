#include "PluginProcessor.h"
#include "PluginEditor.h"

#include <cmath>
#include <cstring>
#include <set>

//==============================================================================
namespace
{
    // Two audio channels side by side in one SIMD register. Each operation is
    // the very same IEEE single-precision operation per lane as in scalar code,
    // so running channels together changes no result.
    typedef float Lanes __attribute__ ((vector_size (8)));

    inline Lanes both (float value) noexcept { return Lanes { value, value }; }
}

/** The seven filter stages of one or two channels, with their memories held in
    registers for the length of a block. */
struct Vo3Channel::LaneFilters
{
    std::array<Lanes, numBands> b0, b1, b2, a1, a2;
    std::array<Lanes, numBands> x1, x2, y1, y2;

    void loadCoefficients (const Vo3Channel& lead, int band) noexcept
    {
        const auto& stage = lead.stages[(size_t) band];
        b0[(size_t) band] = both (stage.b0);
        b1[(size_t) band] = both (stage.b1);
        b2[(size_t) band] = both (stage.b2);
        a1[(size_t) band] = both (stage.a1);
        a2[(size_t) band] = both (stage.a2);
    }

    void loadCoefficients (const Vo3Channel& lead) noexcept
    {
        for (int band = 0; band < numBands; ++band)
            loadCoefficients (lead, band);
    }

    void loadMemories (const Vo3Channel& lead, const Vo3Channel* follower) noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
        {
            const auto& first = lead.stages[band];
            const auto second = follower != nullptr ? follower->stages[band] : Biquad {};
            x1[band] = Lanes { first.x1, second.x1 };
            x2[band] = Lanes { first.x2, second.x2 };
            y1[band] = Lanes { first.y1, second.y1 };
            y2[band] = Lanes { first.y2, second.y2 };
        }
    }

    void storeMemories (Vo3Channel& lead, Vo3Channel* follower) const noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
        {
            auto& first = lead.stages[band];
            first.x1 = x1[band][0];
            first.x2 = x2[band][0];
            first.y1 = y1[band][0];
            first.y2 = y2[band][0];

            if (follower != nullptr)
            {
                auto& second = follower->stages[band];
                second.x1 = x1[band][1];
                second.x2 = x2[band][1];
                second.y1 = y1[band][1];
                second.y2 = y2[band][1];
            }
        }
    }

    /** Direct form I, summed in the order b0 x, b1 x1, b2 x2, a1 y1, a2 y2. */
    Lanes run (Lanes x) noexcept
    {
        for (size_t band = 0; band < numBands; ++band)
        {
            const Lanes y = b0[band] * x + b1[band] * x1[band] + b2[band] * x2[band] - a1[band] * y1[band] - a2[band] * y2[band];
            x2[band] = x1[band];
            x1[band] = x;
            y2[band] = y1[band];
            y1[band] = y;
            x = y;
        }

        // A NaN or infinity from upstream would otherwise sit in the recursive
        // memories for good and silence the track until the host re-prepares
        // us. Every stage has a non-zero b0, so a bad value anywhere shows here.
        if (__builtin_expect (! (std::isfinite (x[0]) && std::isfinite (x[1])), 0))
            for (int lane = 0; lane < 2; ++lane)
                if (! std::isfinite (x[lane]))
                    for (size_t band = 0; band < numBands; ++band)
                        x1[band][lane] = x2[band][lane] = y1[band][lane] = y2[band][lane] = 0.0f;

        return x;
    }
};

//==============================================================================
const float Vo3Channel::bandFreq[numBands] = { 100.0f, 200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f, 6400.0f };

void Vo3Channel::prepare (double sampleRate) noexcept
{
    useRate ((float) sampleRate);

    for (int band = 0; band < numBands; ++band)
        setPeakingCoefficients (band, 0.0f);

    clearMemories();
    smoothedGainDb.fill (0.0f);
    coeffGainDb.fill (0.0f);
    smoothedLevelDb = 0.0f;
    prepared = true;
}

float Vo3Channel::process (float input, const float* bandGainsDb, float levelDb, float sampleRate) noexcept
{
    auto sample = input;
    processBlock (*this, &sample, nullptr, nullptr, 1, bandGainsDb, levelDb, sampleRate);
    return sample;
}

void Vo3Channel::processBlock (Vo3Channel& lead, float* leadSamples,
                               Vo3Channel* follower, float* followerSamples, int numSamples,
                               const float* bandGainsDb, float levelDb, float sampleRate) noexcept
{
    if (numSamples <= 0)
        return;

    if (follower != nullptr && ! follower->isInStepWith (lead))
    {
        processBlock (lead, leadSamples, nullptr, nullptr, numSamples, bandGainsDb, levelDb, sampleRate);
        processBlock (*follower, followerSamples, nullptr, nullptr, numSamples, bandGainsDb, levelDb, sampleRate);
        return;
    }

    if (! lead.prepared)
        lead.prepare ((double) sampleRate);

    lead.useRate (sampleRate);

    LaneFilters filters;
    filters.loadCoefficients (lead);
    filters.loadMemories (lead, follower);

    auto runSample = [&] (int i, Lanes gain)
    {
        const auto output = filters.run (Lanes { leadSamples[i], follower != nullptr ? followerSamples[i] : 0.0f }) * gain;
        leadSamples[i] = output[0];

        if (follower != nullptr)
            followerSamples[i] = output[1];
    };

    // While the smoothing still moves, coefficients and level can change on
    // any sample. Once one step of it changes nothing, nothing will change for
    // the rest of the block: the targets are fixed, and so is the fixed point.
    int i = 0;

    for (bool moving = true; moving && i < numSamples; ++i)
    {
        const auto changes = lead.advanceSmoothing (bandGainsDb, levelDb);
        moving = changes.moved;

        for (int band = 0; band < numBands; ++band)
            if ((changes.recomputedBands & (1u << band)) != 0)
                filters.loadCoefficients (lead, band);

        runSample (i, both (lead.levelGain()));
    }

    const auto restingGain = both (lead.levelGain());

    for (; i < numSamples; ++i)
        runSample (i, restingGain);

    filters.storeMemories (lead, follower);

    if (follower != nullptr)
        follower->copyControlsFrom (lead);
}

bool Vo3Channel::isInStepWith (const Vo3Channel& other) const noexcept
{
    if (prepared != other.prepared || smoothedGainDb != other.smoothedGainDb
        || coeffGainDb != other.coeffGainDb || smoothedLevelDb != other.smoothedLevelDb)
        return false;

    for (size_t band = 0; band < numBands; ++band)
    {
        const auto& mine = stages[band];
        const auto& theirs = other.stages[band];

        if (mine.b0 != theirs.b0 || mine.b1 != theirs.b1 || mine.b2 != theirs.b2
            || mine.a1 != theirs.a1 || mine.a2 != theirs.a2)
            return false;
    }

    return true;
}

void Vo3Channel::useRate (float sampleRate) noexcept
{
    if (rateTerms.sampleRate == sampleRate)
        return;

    rateTerms.sampleRate = sampleRate;
    rateTerms.smoothing = 1.0f - std::exp (-1.0f / (0.01f * sampleRate));

    for (size_t band = 0; band < numBands; ++band)
    {
        const float w0 = (bandFreq[band] * 6.2831855f) / sampleRate;
        const float sinW0 = std::sin (w0);

        rateTerms.alpha[band] = sinW0 * 0.5f;
        rateTerms.minusTwoCosW0[band] = -2.0f * std::cos (w0);

        // At very low sample rates the upper bands reach or pass Nyquist, where
        // the peaking formulas no longer describe a stable filter: such a band
        // simply stays out of the signal path.
        rateTerms.beyondNyquist[band] = bandFreq[band] * 2.0f >= sampleRate || ! (sinW0 > 0.0f);
    }
}

void Vo3Channel::setPeakingCoefficients (int band, float gainDb) noexcept
{
    auto& stage = stages[(size_t) band];

    if (rateTerms.beyondNyquist[(size_t) band])
    {
        stage.b0 = 1.0f;
        stage.b1 = stage.b2 = stage.a1 = stage.a2 = 0.0f;
        return;
    }

    const float a = std::pow (10.0f, gainDb / 40.0f);
    const float alpha = rateTerms.alpha[(size_t) band];
    const float alphaTimesA = alpha * a;
    const float alphaOverA = alpha / a;
    const float a0 = 1.0f + alphaOverA;

    // The four divisions by a0 as one SIMD division: the same quotient per lane.
    typedef float Quad __attribute__ ((vector_size (16)));
    const Quad numerators { 1.0f + alphaTimesA, rateTerms.minusTwoCosW0[(size_t) band], 1.0f - alphaTimesA, 1.0f - alphaOverA };
    const Quad normalised = numerators / Quad { a0, a0, a0, a0 };

    stage.b0 = normalised[0];
    stage.b1 = normalised[1];
    stage.a1 = normalised[1];
    stage.b2 = normalised[2];
    stage.a2 = normalised[3];
}

Vo3Channel::SmoothingStep Vo3Channel::advanceSmoothing (const float* bandGainsDb, float levelDb) noexcept
{
    const auto smoothing = rateTerms.smoothing;
    bool moved = false;
    unsigned int recomputedBands = 0;

    for (int band = 0; band < numBands; ++band)
    {
        auto& smoothed = smoothedGainDb[(size_t) band];
        const auto next = ((bandGainsDb[band] - smoothed) * smoothing) + smoothed;
        moved = moved || next != smoothed;
        smoothed = next;

        // Recomputing costs a power; below this step the difference is far
        // under anything audible.
        if (std::abs (smoothed - coeffGainDb[(size_t) band]) > 0.002f)
        {
            setPeakingCoefficients (band, smoothed);
            coeffGainDb[(size_t) band] = smoothed;
            recomputedBands |= 1u << band;
        }
    }

    const auto nextLevel = (smoothing * (levelDb - smoothedLevelDb)) + smoothedLevelDb;
    moved = moved || nextLevel != smoothedLevelDb;
    smoothedLevelDb = nextLevel;
    return { moved, recomputedBands };
}

float Vo3Channel::levelGain() noexcept
{
    if (smoothedLevelDb != levelGainDb)
    {
        levelGainDb = smoothedLevelDb;
        levelGainFactor = std::pow (10.0f, smoothedLevelDb / 20.0f);
    }

    return levelGainFactor;
}

void Vo3Channel::clearMemories() noexcept
{
    for (auto& stage : stages)
        stage.x1 = stage.x2 = stage.y1 = stage.y2 = 0.0f;
}

void Vo3Channel::copyControlsFrom (const Vo3Channel& lead) noexcept
{
    for (size_t band = 0; band < numBands; ++band)
    {
        auto& stage = stages[band];
        const auto& source = lead.stages[band];
        stage.b0 = source.b0;
        stage.b1 = source.b1;
        stage.b2 = source.b2;
        stage.a1 = source.a1;
        stage.a2 = source.a2;
    }

    smoothedGainDb = lead.smoothedGainDb;
    coeffGainDb = lead.coeffGainDb;
    smoothedLevelDb = lead.smoothedLevelDb;
    prepared = lead.prepared;
    rateTerms = lead.rateTerms;
    levelGainDb = lead.levelGainDb;
    levelGainFactor = lead.levelGainFactor;
}

//==============================================================================
namespace
{
    const char* const bandNames[Vo3Channel::numBands] = { "100 Hz", "200 Hz", "400 Hz", "800 Hz",
                                                          "1.6 kHz", "3.2 kHz", "6.4 kHz" };

    const juce::Identifier idProperty { "id" };
    const juce::Identifier valueProperty { "value" };

    /*  JUCE's XML parser recurses once per nesting level, reads DTDs (and the
        files they name), and its value trees keep attributes in flat lists, so a
        corrupt or hostile project could overflow the stack, make us read a file
        or stall the message thread. Our own state is two levels deep with two
        attributes per element: this screen passes plain XML of roughly that
        shape and refuses everything else before the parser ever sees it.
        It is deliberately stricter than XML: no comments, DTDs, CDATA or
        processing instructions other than the leading declaration.
    */
    bool isPlainShallowXml (const char* text)
    {
        constexpr int maxDepth = 8;
        constexpr int maxElements = 1024;
        constexpr int maxAttributes = 4096;

        int depth = 0, elements = 0, attributes = 0;
        auto* s = text;

        while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n')
            ++s;

        if (std::strncmp (s, "<?xml", 5) == 0)
        {
            s = std::strstr (s, "?>");

            if (s == nullptr)
                return false;

            s += 2;
        }

        while (*s != 0)
        {
            if (*s != '<')
            {
                ++s;
                continue;
            }

            if (s[1] == '!' || s[1] == '?')
                return false;

            if (s[1] == '/')
            {
                s = std::strchr (s, '>');

                if (--depth < 0 || s == nullptr)
                    return false;

                ++s;
                continue;
            }

            if (++depth > maxDepth || ++elements > maxElements)
                return false;

            for (++s;; ++s)
            {
                const auto c = *s;

                if (c == 0 || c == '<')
                    return false;

                if (c == '"' || c == '\'')
                {
                    s = std::strchr (s + 1, c);

                    if (s == nullptr || ++attributes > maxAttributes)
                        return false;
                }
                else if (c == '/' && s[1] == '>')
                {
                    --depth;
                    s += 2;
                    break;
                }
                else if (c == '>')
                {
                    ++s;
                    break;
                }
            }
        }

        return true;
    }

    /*  The same reading as juce::AudioProcessor::getXmlFromBinary, with the
        screen above between decoding and parsing. */
    std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
    {
        constexpr juce::uint32 magicXmlNumber = 0x21324356;

        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
            return {};

        const auto textLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (textLength <= 0)
            return {};

        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8,
                                                  juce::jmin (sizeInBytes - 8, textLength));

        if (! isPlainShallowXml (text.toRawUTF8()))
            return {};

        return juce::parseXML (text);
    }
}

//==============================================================================
const char* const Vo3Processor::bandIds[numBands] = { "band100", "band200", "band400", "band800",
                                                      "band1600", "band3200", "band6400" };

juce::AudioProcessorValueTreeState::ParameterLayout Vo3Processor::createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    const juce::NormalisableRange<float> gainRange { -15.0f, 15.0f, 0.01f };

    for (int band = 0; band < numBands; ++band)
        parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { bandIds[band], 1 },
                                                                           bandNames[band], gainRange, 0.0f));

    parameters.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 },
                                                                       "Level", gainRange, 0.0f));
    parameters.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "bypass", 1 },
                                                                      "Bypass", false));

    return { parameters.begin(), parameters.end() };
}

//==============================================================================
Vo3Processor::Vo3Processor()
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "PARAMS", createLayout())
{
    for (int band = 0; band < numBands; ++band)
        bandGainRaw[(size_t) band] = apvts.getRawParameterValue (bandIds[band]);

    levelRaw = apvts.getRawParameterValue ("level");
    bypassRaw = apvts.getRawParameterValue ("bypass");
}

Vo3Processor::~Vo3Processor() = default;

//==============================================================================
const juce::String Vo3Processor::getName() const { return "VO-3 EQ"; }

void Vo3Processor::prepareToPlay (double sampleRate, int)
{
    currentSampleRate = sampleRate;

    for (auto& channel : channels)
        channel.prepare (sampleRate);

    setLatencySamples (0);
}

void Vo3Processor::releaseResources() {}

void Vo3Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, numSamples);

    // Bypass leaves the audio and the channels' state exactly as they are, so
    // the filters carry on from where they stopped when bypass is released.
    if (bypassRaw->load() > 0.5f)
        return;

    std::array<float, numBands> bandGains;

    for (size_t band = 0; band < bandGains.size(); ++band)
        bandGains[band] = bandGainRaw[band]->load();

    const auto level = levelRaw->load();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const auto sampleRate = (float) currentSampleRate;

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
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void Vo3Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = readStateXml (data, sizeInBytes))
        if (xml->hasTagName (apvts.state.getType()))
            restoreParameterTree (juce::ValueTree::fromXml (*xml));
}

void Vo3Processor::restoreParameterTree (juce::ValueTree restored)
{
    // The value tree state would reset every parameter that the restored tree
    // lacks to its default, and would pass a "nan" straight to the audio path.
    // A parameter that the block says nothing sensible about keeps its value.
    std::set<juce::String> mentioned;

    for (auto child : restored)
    {
        const auto id = child[idProperty].toString();

        if (auto* current = apvts.getRawParameterValue (id))
        {
            mentioned.insert (id);

            if (child.hasProperty (valueProperty) && std::isnan ((float) child[valueProperty]))
                child.setProperty (valueProperty, current->load(), nullptr);
        }
    }

    for (auto* parameter : getParameters())
    {
        const auto& id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).paramID;

        if (mentioned.count (id) == 0)
            restored.appendChild (juce::ValueTree { "PARAM", { { idProperty, id },
                                                               { valueProperty, apvts.getRawParameterValue (id)->load() } } },
                                  nullptr);
    }

    apvts.replaceState (restored);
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
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new Vo3Processor();
}
