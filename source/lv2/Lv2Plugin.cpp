/*  The LV2 plug-ins, stereo and mono: control ports a host writes and shows
    (nine parameters and the host's own bypass), audio ports, and inside the
    same processor the VST3 runs, driven the same way: a port's value reaches
    the parameter exactly as a VST3 host's value does, and each block goes
    through processBlock.
*/

#include "PluginProcessor.h"
#include "lv2/Lv2Ports.h"

#include <lv2/core/lv2.h>

#include <cmath>
#include <cstring>

namespace vo3lv2
{
    namespace
    {
        /** A parameter's port, and what the processor last took from it. */
        struct ParameterPort
        {
            const float* value = nullptr;
            float applied = 0.0f;
            juce::RangedAudioParameter* parameter = nullptr;
            std::atomic<float>* raw = nullptr;   // the value the processor reads, per block
        };
    }

    class Instance
    {
    public:
        Instance (const Variant& variantToRun, double sampleRate) : variant (variantToRun), rate (sampleRate)
        {
            const auto set = variant.numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (set);
            layout.outputBuses.add (set);
            processor.setBusesLayout (layout);

            for (int index = 0; index < numParameterPorts; ++index)
            {
                auto& port = parameters[(size_t) index];
                port.parameter = processor.apvts.getParameter (controlPorts[(size_t) index].symbol);
                port.raw = processor.apvts.getRawParameterValue (controlPorts[(size_t) index].symbol);
                port.applied = controlPorts[(size_t) index].defaultValue;
                jassert (port.parameter != nullptr && port.raw != nullptr);
            }
        }

        void connect (uint32_t index, void* data)
        {
            if (index < (uint32_t) numParameterPorts)
                parameters[index].value = static_cast<const float*> (data);
            else if (index == (uint32_t) enabledPort)
                enabled = static_cast<const float*> (data);
            else if (index >= (uint32_t) variant.input (0) && index < (uint32_t) variant.output (0))
                inputs[index - (uint32_t) variant.input (0)] = static_cast<const float*> (data);
            else if (index >= (uint32_t) variant.output (0) && index < (uint32_t) variant.numPorts())
                outputs[index - (uint32_t) variant.output (0)] = static_cast<float*> (data);
        }

        void activate()
        {
            processor.setRateAndBufferSizeDetails (rate, maximumBlock);
            processor.prepareToPlay (rate, maximumBlock);
        }

        void deactivate()
        {
            processor.releaseResources();
        }

        void run (uint32_t numSamples)
        {
            takeControlPorts();

            for (int c = 0; c < variant.numChannels; ++c)
                if (outputs[(size_t) c] != inputs[(size_t) c] && numSamples > 0)
                    std::memcpy (outputs[(size_t) c], inputs[(size_t) c], sizeof (float) * numSamples);

            // The host's bypass is the VST3 host bypass: the audio passes and
            // the equaliser stands still until it ends.
            if (hostBypassed)
                return;

            juce::AudioBuffer<float> buffer (outputs.data(), variant.numChannels, (int) numSamples);
            processor.processBlock (buffer, midi);
        }

    private:
        /** What a port holds reaches the parameter as a VST3 host's value
            does: made normalised, snapped to the parameter's grid, clamped to
            its range. A value that is no number leaves it as it was. Only the
            parameter's own atomic values are written: nothing here locks. */
        void takeControlPorts()
        {
            for (auto& port : parameters)
            {
                if (port.value == nullptr)
                    continue;

                const auto value = *port.value;

                if (! std::isfinite (value) || value == port.applied)
                    continue;

                port.applied = value;
                port.parameter->setValue (port.parameter->convertTo0to1 (value));
                port.raw->store (port.parameter->convertFrom0to1 (port.parameter->getValue()));
            }

            if (enabled != nullptr && ! std::isnan (*enabled))
                hostBypassed = ! (*enabled > 0.5f);
        }

        static constexpr int maximumBlock = 8192;   // the processor allocates nothing per block size

        const Variant& variant;
        const double rate;

        // JUCE's runtime, for the parameter state: no thread, no window.
        const juce::ScopedJuceInitialiser_GUI juceRuntime;
        Vo3Processor processor;
        juce::MidiBuffer midi;

        std::array<ParameterPort, numParameterPorts> parameters;
        const float* enabled = nullptr;
        bool hostBypassed = false;
        std::array<const float*, 2> inputs {};
        std::array<float*, 2> outputs {};
    };

    //==============================================================================
    namespace
    {
        template <const Variant& variant>
        LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char*, const LV2_Feature* const*)
        {
            try
            {
                return new Instance (variant, sampleRate);
            }
            catch (...)
            {
                return nullptr;
            }
        }

        Instance& instance (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

        void connectPort (LV2_Handle handle, uint32_t port, void* data) { instance (handle).connect (port, data); }
        void activate (LV2_Handle handle) { instance (handle).activate(); }
        void run (LV2_Handle handle, uint32_t numSamples) { instance (handle).run (numSamples); }
        void deactivate (LV2_Handle handle) { instance (handle).deactivate(); }
        void cleanup (LV2_Handle handle) { delete &instance (handle); }
        const void* extensionData (const char*) { return nullptr; }

        template <const Variant& variant>
        constexpr LV2_Descriptor descriptorOf()
        {
            return { variant.uri, instantiate<variant>, connectPort, activate, run, deactivate, cleanup, extensionData };
        }

        const LV2_Descriptor descriptors[] { descriptorOf<stereo>(), descriptorOf<mono>() };
    }
}

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index < std::size (vo3lv2::descriptors) ? &vo3lv2::descriptors[index] : nullptr;
}
