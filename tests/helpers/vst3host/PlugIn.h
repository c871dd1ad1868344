// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "helpers/vst3host/Vst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <cstdlib>
#include <string>
#include <vector>

/** The built bundle, loaded and set up as a DAW does it with nothing but the
    VST3 SDK's interfaces: module entry, factory, component and controller
    connected, buses arranged, processing on. No JUCE on the host's side, so
    that whatever happens, happens inside the plug-in. */
namespace sdkHost
{
    using namespace Steinberg;

    inline std::string bundlePath()
    {
        return std::getenv ("VO3_TEST_BUNDLE") != nullptr ? std::getenv ("VO3_TEST_BUNDLE") : VO3_BUNDLE_PATH;
    }

    /** Where the plug-in's binary lies in its bundle: hosts on Windows load it by its own path. */
   #if defined (_WIN32)
    inline constexpr const char* binaryInBundle = "/Contents/x86_64-win/VO-3 EQ.vst3";
   #elif defined (__aarch64__)
    inline constexpr const char* binaryInBundle = "/Contents/aarch64-linux/VO-3 EQ.so";
   #else
    inline constexpr const char* binaryInBundle = "/Contents/x86_64-linux/VO-3 EQ.so";
   #endif

    inline std::string bundleBinary()
    {
        return bundlePath() + binaryInBundle;
    }

    template <typename Interface>
    Interface* query (FUnknown* object)
    {
        void* result = nullptr;
        return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    class PlugIn
    {
    public:
        static constexpr int32 maxBlock = 4096;

        /** Loads the plug-in (the bundle under test, unless another binary is
            named) and activates it with this arrangement on its main buses
            (both the same), at 48 kHz unless told otherwise. */
        explicit PlugIn (Vst::SpeakerArrangement arrangement, double sampleRate = 48000.0, const std::string& binary = bundleBinary())
            : module (binary)
        {
            if (module.factory == nullptr)
                return;

            PClassInfo componentInfo, controllerInfo;
            module.factory->getClassInfo (0, &componentInfo);
            module.factory->getClassInfo (1, &controllerInfo);

            void* created = nullptr;
            module.factory->createInstance (componentInfo.cid, Vst::IComponent::iid, &created);
            component = static_cast<Vst::IComponent*> (created);
            created = nullptr;
            module.factory->createInstance (controllerInfo.cid, Vst::IEditController::iid, &created);
            controller = static_cast<Vst::IEditController*> (created);

            if (component == nullptr || controller == nullptr)
                return;

            component->initialize (nullptr);
            controller->initialize (nullptr);
            componentPoint = query<Vst::IConnectionPoint> (component);
            controllerPoint = query<Vst::IConnectionPoint> (controller);

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }

            processor = query<Vst::IAudioProcessor> (component);

            if (processor == nullptr)
                return;

            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                parameterIds.push_back (info.id);
            }

            auto in = arrangement, out = arrangement;
            ready = processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
            component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
            component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
            ready = ready && processor->setupProcessing (setup) == kResultTrue
                    && component->setActive (true) == kResultTrue;
            processor->setProcessing (true);
        }

        ~PlugIn()
        {
            if (processor != nullptr)
            {
                processor->setProcessing (false);
                component->setActive (false);
                processor->release();
            }

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
                componentPoint->release();
                controllerPoint->release();
            }

            if (controller != nullptr)
            {
                controller->terminate();
                controller->release();
            }

            if (component != nullptr)
            {
                component->terminate();
                component->release();
            }
        }

        PlugIn (const PlugIn&) = delete;
        PlugIn& operator= (const PlugIn&) = delete;

        /** One call of process(), as a host's audio thread makes it: one bus
            each way, 32-bit samples. Whether the plug-in took the block. */
        bool processBlock (float** inputs, float** outputs, int32 numChannels, int32 numSamples,
                           Vst::IParameterChanges* changes = nullptr, Vst::ProcessContext* context = nullptr)
        {
            Vst::AudioBusBuffers in {}, out {};
            in.numChannels = numChannels;
            in.channelBuffers32 = inputs;
            out.numChannels = numChannels;
            out.channelBuffers32 = outputs;

            Vst::ProcessData data;
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = numSamples;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = changes;
            data.processContext = context;

            return processor->process (data) == kResultTrue;
        }

        /** The ID of the parameter with this title, or -1. */
        Vst::ParamID parameterTitled (const std::u16string& title) const
        {
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);

                if (std::u16string (reinterpret_cast<const char16_t*> (info.title)) == title)
                    return info.id;
            }

            return (Vst::ParamID) -1;
        }

        Vst3Module module;
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        std::vector<Vst::ParamID> parameterIds;   // the nine, then the host's bypass
        bool ready = false;
    };
}
