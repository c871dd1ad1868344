#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <limits>

//==============================================================================
/** One audio channel of the equaliser: seven octave-spaced peaking filters in
    series, then an output level. Gains and level glide to their targets with a
    10 ms one-pole smoother in the dB domain, so no parameter move ever steps
    the sound. Everything is single precision.
*/
class Vo3Channel
{
public:
    static constexpr int numBands = 7;
    static const float bandFreq[numBands];

    /** Makes the channel ready for a sample rate: flat filters, empty memories,
        smoothing restarted from 0 dB. */
    void prepare (double sampleRate) noexcept;

    /** Runs one sample. bandGainsDb points to the seven band targets in dB. */
    float process (float input, const float* bandGainsDb, float levelDb, float sampleRate) noexcept;

    /** Runs a block through `lead`, and through `follower` too when given, with
        exactly the result of calling process() on every sample of each. A
        follower in step with its lead (see isInStepWith) shares one set of
        smoothed gains and coefficients with it, and their filters run side by
        side; one that is not is simply run on its own. */
    static void processBlock (Vo3Channel& lead, float* leadSamples,
                              Vo3Channel* follower, float* followerSamples, int numSamples,
                              const float* bandGainsDb, float levelDb, float sampleRate) noexcept;

    /** True when both channels have the same smoothing state and coefficients,
        as two channels prepared together and fed the same settings always do. */
    bool isInStepWith (const Vo3Channel& other) const noexcept;

private:
    struct Biquad
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
    };

    /** Everything that depends on the sample rate alone, worked out once per rate. */
    struct RateTerms
    {
        float sampleRate = std::numeric_limits<float>::quiet_NaN();   // matches no rate until set
        float smoothing = 0.0f;
        std::array<float, numBands> alpha {}, minusTwoCosW0 {};
        std::array<bool, numBands> beyondNyquist {};
    };

    struct LaneFilters;
    struct ControlTrack;

    void useRate (float sampleRate) noexcept;
    void setPeakingCoefficients (int band, float gainDb) noexcept;
    float levelGain() noexcept;
    void clearMemories() noexcept;
    void copyControlsFrom (const Vo3Channel& lead) noexcept;

    std::array<Biquad, numBands> stages {};
    std::array<float, numBands> smoothedGainDb {};
    std::array<float, numBands> coeffGainDb {};
    float smoothedLevelDb = 0.0f;
    bool prepared = false;

    // Caches that spare the per-sample transcendental work without changing a bit.
    RateTerms rateTerms;
    float levelGainDb = 0.0f, levelGainFactor = 1.0f;
};

//==============================================================================
class Vo3Processor : public juce::AudioProcessor
{
public:
    static constexpr int numBands = Vo3Channel::numBands;
    static const char* const bandIds[numBands];

    // Static because the constructor's initialiser list calls it to build apvts, before the object
    // is complete.
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    Vo3Processor();
    ~Vo3Processor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    // Settings are read once per block, so a change made during a block is heard from the next
    // one. When bypassed, the input passes unchanged and the filter memories and glides stay where
    // they were.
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
    // The root name must match the type of apvts.state, ignoring case; otherwise nothing is
    // replaced.
    void setStateInformation (const void* data, int sizeInBytes) override;

    // Only mono to mono and stereo to stereo are accepted.
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

private:
    void restoreParameterTree (juce::ValueTree restored);

    std::array<std::atomic<float>*, numBands> bandGainRaw {};
    std::atomic<float>* levelRaw = nullptr;
    std::atomic<float>* bypassRaw = nullptr;
    std::array<Vo3Channel, 2> channels;
    double currentSampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vo3Processor)
};
