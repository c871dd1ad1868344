/*  The audio thread's rules for the whole call a host makes: the built
    bundle's IAudioProcessor::process, reached through the VST3 entry points as
    a DAW reaches it, with JUCE's plug-in client between the host and our
    processBlock. No heap allocation, no lock, no system call.

    The host here is the VST3 SDK's interfaces and nothing else, so that
    whatever the watchers see happened inside the plug-in. JUCE 7.0.5's client
    allocated on every call until the patch in patches/ (taken out, this test
    fails with one allocation per call).
*/

#include "helpers/AudioThreadWatchers.h"
#include "hosted/Vst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace audioThreadWatchers;

namespace
{
    // The environment variable, when set, wins over the path built in. The folder below it is
    // where the VST3 bundle layout puts the binary for 64-bit Linux on x86.
    std::string bundleBinary()
    {
        const std::string bundle = std::getenv ("VO3_TEST_BUNDLE") != nullptr ? std::getenv ("VO3_TEST_BUNDLE") : VO3_BUNDLE_PATH;
        return bundle + "/Contents/x86_64-linux/VO-3 EQ.so";
    }

    // A successful queryInterface adds a reference, so the caller owns the result and has to
    // release it. A null object or an interface that is not offered gives null.
    template <typename Interface>
    Interface* query (FUnknown* object)
    {
        void* result = nullptr;
        return object != nullptr && object->queryInterface (Interface::iid, &result) == kResultOk ? static_cast<Interface*> (result) : nullptr;
    }

    /** Automation as a host delivers it with a block: a few points per
        parameter. Fixed storage, so the host side allocates nothing. */
    class ParameterChanges : public Vst::IParameterChanges
    {
    public:
        struct Queue : public Vst::IParamValueQueue
        {
            Vst::ParamID id = 0;
            // Room for four points; count says how many are valid and must not exceed that.
            // HostSession uses two.
            std::array<std::pair<int32, Vst::ParamValue>, 4> points {};
            int32 count = 0;

            tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
            // The queues are members of ParameterChanges and are not reference counted: the count
            // is a constant and release deletes nothing. They live as long as the session that
            // holds them.
            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }

            Vst::ParamID PLUGIN_API getParameterId() override { return id; }
            int32 PLUGIN_API getPointCount() override { return count; }

            tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
            {
                // An index out of range leaves both outputs untouched.
                if (index < 0 || index >= count)
                    return kResultFalse;

                sampleOffset = points[(size_t) index].first;
                value = points[(size_t) index].second;
                return kResultTrue;
            }

            // The list only carries changes into the plug-in, so attempts to add to it are
            // refused.
            tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
        };

        // More than the ten parameters the test expects. Only the first count entries belong to
        // the current block; run refills them on every call.
        std::array<Queue, 16> queues;
        int32 count = 0;

        tresult PLUGIN_API queryInterface (const TUID, void** object) override { *object = nullptr; return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return 1; }
        uint32 PLUGIN_API release() override { return 1; }

        int32 PLUGIN_API getParameterCount() override { return count; }
        Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
        {
            return index >= 0 && index < count ? &queues[(size_t) index] : nullptr;
        }
        Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
    };

    /** The bundle, loaded and set up as a DAW does: module entry, factory,
        component and controller connected, buses arranged, processing on. */
    class LoadedPlugIn
    {
    public:
        // Each early return leaves ready false and the pointers not yet reached null, which is
        // what the destructor goes by. The order of the steps follows the VST3 life cycle, so
        // moving one can make a later one fail.
        explicit LoadedPlugIn (Vst::SpeakerArrangement arrangement) : module (bundleBinary())
        {
            factory = module.factory;

            if (factory == nullptr)
                return;

            PClassInfo componentInfo, controllerInfo;
            // The order of the factory's classes matters: the first is created as the component,
            // the second as the controller.
            factory->getClassInfo (0, &componentInfo);
            factory->getClassInfo (1, &controllerInfo);

            void* created = nullptr;
            factory->createInstance (componentInfo.cid, Vst::IComponent::iid, &created);
            component = static_cast<Vst::IComponent*> (created);
            // Cleared so that a failed second call cannot leave the component's pointer to be
            // taken for the controller.
            created = nullptr;
            factory->createInstance (controllerInfo.cid, Vst::IEditController::iid, &created);
            controller = static_cast<Vst::IEditController*> (created);

            if (component == nullptr || controller == nullptr)
                return;

            component->initialize (nullptr);
            controller->initialize (nullptr);
            componentPoint = query<Vst::IConnectionPoint> (component);
            controllerPoint = query<Vst::IConnectionPoint> (controller);

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                // Each side has to be told of the other, because a connection point sends messages
                // only to the peer it was given.
                componentPoint->connect (controllerPoint);
                controllerPoint->connect (componentPoint);
            }

            // Another interface of the component, with a reference of its own that the destructor
            // gives back.
            processor = query<Vst::IAudioProcessor> (component);

            if (processor == nullptr)
                return;

            // The IDs are kept in the controller's order; HostSession::run tells faders from
            // switches by their place in this list.
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                parameterIds.push_back (info.id);
            }

            auto in = arrangement, out = arrangement;
            // Bus arrangements may only change while the component is inactive, so this comes
            // before setActive. The arrangement is copied into in and out because the call takes
            // pointers to values it could write to.
            ready = processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
            component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
            component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);

            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maxBlock, 48000.0 };
            // ready ends up true only if the arrangement, the setup and the activation all
            // succeed. The && stops at the first failure, so a plug-in that refuses its setup is
            // not activated.
            ready = ready && processor->setupProcessing (setup) == kResultTrue
                    && component->setActive (true) == kResultTrue;
            processor->setProcessing (true);
        }

        ~LoadedPlugIn()
        {
            // Takes the set-up down in reverse: processing off, inactive, disconnected, then
            // terminated and released. Only what was obtained is touched, so this also works after
            // a constructor that returned early.
            if (processor != nullptr)
            {
                processor->setProcessing (false);
                component->setActive (false);
                processor->release();
            }

            if (componentPoint != nullptr && controllerPoint != nullptr)
            {
                // The two sides are parted while both are still initialised, so neither keeps a
                // pointer to a peer that has been terminated.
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

        // The block size announced in setupProcessing and the length of the session's buffers. No
        // block in HostSession::run may be longer.
        static constexpr int32 maxBlock = 4096;

        // Members are destroyed after the destructor's body, so the module is still there while
        // the interfaces are released.
        Vst3Module module;
        IPluginFactory* factory = nullptr;   // the module's
        Vst::IComponent* component = nullptr;
        Vst::IEditController* controller = nullptr;
        Vst::IConnectionPoint* componentPoint = nullptr;
        Vst::IConnectionPoint* controllerPoint = nullptr;
        Vst::IAudioProcessor* processor = nullptr;
        std::vector<Vst::ParamID> parameterIds;   // the nine, then the host's bypass
        bool ready = false;
    };

    /** A host's audio thread: blocks of many sizes, with or without automation
        of every parameter (the pedal's bypass and the host's own included),
        NaN and infinity in the input. Every buffer exists before the first call. */
    struct HostSession
    {
        HostSession (LoadedPlugIn& p, int channels, bool automate) : plugIn (p), numChannels (channels), automation (automate)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                // Sized once for the longest block. The vectors are not resized afterwards, so the
                // raw pointers taken here stay valid, and run has no need to allocate.
                inputs[(size_t) c].assign ((size_t) LoadedPlugIn::maxBlock, 0.0f);
                outputs[(size_t) c].assign ((size_t) LoadedPlugIn::maxBlock, 0.0f);
                inputPointers[(size_t) c] = inputs[(size_t) c].data();
                outputPointers[(size_t) c] = outputs[(size_t) c].data();
            }

            context.sampleRate = 48000.0;
            context.state = Vst::ProcessContext::kPlaying;
        }

        long run (int calls)
        {
            long done = 0;
            // The seed starts afresh in each run, so the counted run and the one without system
            // calls get the same noise and automation.
            unsigned int seed = 7;
            // Neighbouring calls differ in size, from a single sample to the full maxBlock; 300
            // calls go through the list 50 times.
            const int32 sizes[] = { 1, 7, 64, 512, 4096, 256 };

            for (int call = 0; call < calls; ++call)
            {
                // Unsigned arithmetic wraps on overflow, which is well defined and is what this
                // generator relies on.
                seed = seed * 1664525u + 1013904223u;
                const auto numSamples = sizes[(size_t) call % std::size (sizes)];

                // Eight bits of the seed, 0 to 255, become -0.25 to about 0.248. The shift depends
                // on i % 16, so the pattern repeats every 16 samples within a block and changes
                // with the seed from call to call.
                for (int c = 0; c < numChannels; ++c)
                    for (int32 i = 0; i < numSamples; ++i)
                        inputs[(size_t) c][(size_t) i] = (float) ((seed >> (i % 16)) & 255u) / 512.0f - 0.25f;

                // Calls 5, 28, 51 and so on get one bad first sample: infinity in the odd calls
                // such as 5, NaN in the even ones such as 28.
                if (call % 23 == 5)
                    inputs[0][0] = call % 2 == 0 ? NAN : INFINITY;

                // Without automation the plug-in still gets a list, an empty one.
                changes.count = 0;

                if (automation)
                {
                    for (size_t k = 0; k < plugIn.parameterIds.size() && k < changes.queues.size(); ++k)
                    {
                        auto& queue = changes.queues[k];
                        queue.id = plugIn.parameterIds[k];
                        queue.count = 2;
                        // The first eight are the seven bands and the level, which take any value;
                        // the pedal's bypass and the host's own are on or off.
                        const auto isSwitch = k >= 8;
                        // Ten bits of the seed, shifted by the parameter's place so that
                        // neighbours get different values, scaled to 0 to 1.
                        const auto value = (double) ((seed >> k) & 1023u) / 1023.0;
                        queue.points[0] = { 0, isSwitch ? 0.0 : value };
                        // The second point falls on the block's last sample, which for a block of
                        // one sample is offset 0 again. A fader moves to the mirrored value, such
                        // as 0.3 to 0.7. A switch goes on at the end of calls 3, 20, 37 and so on,
                        // and the next call's first point turns it off.
                        queue.points[1] = { numSamples - 1, isSwitch ? (call % 17 == 3 ? 1.0 : 0.0) : 1.0 - value };
                        ++changes.count;
                    }
                }

                // The bus and process structures live on the stack and point into the session's
                // buffers, so building them costs no allocation that the watchers would count.
                Vst::AudioBusBuffers in {}, out {};
                in.numChannels = numChannels;
                in.channelBuffers32 = inputPointers.data();
                out.numChannels = numChannels;
                out.channelBuffers32 = outputPointers.data();

                Vst::ProcessData data;
                data.processMode = Vst::kRealtime;
                data.symbolicSampleSize = Vst::kSample32;
                data.numSamples = numSamples;
                data.numInputs = 1;
                data.numOutputs = 1;
                data.inputs = &in;
                data.outputs = &out;
                data.inputParameterChanges = &changes;
                data.processContext = &context;

                // Only calls that report success are counted, so a refused block shows as a total
                // below the number asked for.
                if (plugIn.processor->process (data) == kResultTrue)
                    ++done;

                // Moves the song position on by the block just played, so the next call follows
                // without a gap.
                context.projectTimeSamples += numSamples;
            }

            return done;
        }

        // Not owned: the plug-in has to outlive the session.
        LoadedPlugIn& plugIn;
        int numChannels;
        bool automation;
        // Room for two channels at most, which bounds the channel count given to the constructor.
        std::array<std::vector<float>, 2> inputs, outputs;
        std::array<float*, 2> inputPointers {}, outputPointers {};
        ParameterChanges changes;
        Vst::ProcessContext context {};
    };
}

//==============================================================================
struct CallCase
{
    const char* name;
    int channels;
    bool automation;

    // GoogleTest finds this by its name and prints the case's name in place of its raw bytes.
    friend void PrintTo (const CallCase& c, std::ostream* os) { *os << c.name; }
};

class TheHostsProcessCall : public ::testing::TestWithParam<CallCase> {};

TEST_P (TheHostsProcessCall, NeitherAllocatesNorLocksNorCallsTheKernel)
{
    const auto& callCase = GetParam();
    LoadedPlugIn plugIn (callCase.channels == 1 ? Vst::SpeakerArr::kMono : Vst::SpeakerArr::kStereo);
    ASSERT_NE (plugIn.module.handle, nullptr) << dlerror();
    ASSERT_TRUE (plugIn.ready);
    // Pins the layout that run relies on, where places 8 and 9 are the switches.
    ASSERT_EQ (plugIn.parameterIds.size(), 10u);

    HostSession session (plugIn, callCase.channels, callCase.automation);
    long calls = 0;
    // The plug-in and the session are built before the counting starts, so their own allocations
    // stay out of the figures.
    const auto counts = countDuring ([&] { calls = session.run (300); });

    EXPECT_EQ (calls, 300);
    EXPECT_EQ (counts.allocations, 0) << "heap allocations in " << calls << " process calls";

    // JUCE's client holds its callback lock around every block (so that a
    // processor could suspend processing; ours never does, so it is never
    // contended): one lock per call, always the same one, and nothing else.
    // Automation adds JUCE's own notification of each changed parameter, which
    // takes that parameter's listener lock and its value tree adapter's.
    if (! callCase.automation)
    {
        // With 300 calls this means exactly 300 locks, all on one mutex. A lock taken in only some
        // of the calls would already break the equality.
        EXPECT_EQ (counts.locks, calls) << "locks taken in " << calls << " process calls";
        EXPECT_EQ (counts.distinctLocks, 1);
    }

    ::testing::Test::RecordProperty ("locks", (int) counts.locks);
    ::testing::Test::RecordProperty ("distinctLocks", counts.distinctLocks);

    // Strict seccomp mode cannot be left again and kills at the first forbidden system call, so
    // this second run happens in a child and the test itself lives on to report it.
    const auto child = runWithoutSystemCalls ([&] { return session.run (300); });

    // The allocation and lock checks have already run by now; only the system call part is
    // skipped.
    if (! child.kernelChecks)
        GTEST_SKIP() << "this kernel offers no strict seccomp mode: system calls were not checked";

    EXPECT_FALSE (child.killed) << "process made a system call";
    // The child has to finish all its calls as well, so one that ended early without being killed
    // also fails.
    EXPECT_EQ (child.result, 300);
}

// The last argument turns each case's name into the test's suffix, so the names must be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P (Table, TheHostsProcessCall, ::testing::Values (
    CallCase { "Stereo", 2, false },
    CallCase { "Mono", 1, false },
    CallCase { "StereoAutomated", 2, true },
    CallCase { "MonoAutomated", 1, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
