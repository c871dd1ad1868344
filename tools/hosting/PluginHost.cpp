// SPDX-License-Identifier: GPL-3.0-or-later

#include "PluginHost.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vo3host
{
    namespace
    {
        // Also the smallest size that ownBlockSize refuses: a block of 8 bytes or fewer has no
        // room for any XML.
        constexpr size_t headerSize = 8;   // magic number and length, before the XML

        /** The size of the plug-in's own block at the start of `data`, or 0. */
        size_t ownBlockSize (const juce::MemoryBlock& data)
        {
            // Leaving here keeps the length read below inside the data.
            if (data.getSize() <= headerSize)
                return 0;

            // Bytes 4 to 7 hold the XML's length, and the 1 is its terminating zero: a length of
            // 100 gives 8 + 1 + 100 = 109 bytes.
            const auto size = headerSize + 1 + (size_t) juce::ByteOrder::littleEndianInt (data.begin() + 4);
            // A length that runs past the data cannot belong to a whole block, so it counts as
            // none found.
            return size <= data.getSize() ? size : 0;
        }
    }

    // Searches Contents at any depth and takes the first library whose own parent folder ends in
    // "-linux", such as x86_64-linux. A .so elsewhere in the bundle is passed over.
    juce::File bundleBinary (const juce::String& bundlePath)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (bundlePath).getChildFile ("Contents"), true, "*.so"))
            if (entry.getFile().getParentDirectory().getFileName().endsWith ("-linux"))
                return entry.getFile();

        return {};
    }

    // The child's end is the answer: it exits with 0 when the library loads and exports
    // GetPluginFactory, with 3 when it does not, and dies by a signal when loading crashes. The
    // parent turns that into an empty string or a reason.
    juce::String checkBundleLoads (const juce::String& bundlePath)
    {
        const auto binary = bundleBinary (bundlePath);

        if (! binary.existsAsFile())
            return bundlePath + " holds no plug-in library for Linux";

        // Converted before the fork, so the child only has to use a string that is already there.
        const auto path = binary.getFullPathName().toStdString();
        const auto child = fork();

        // A failed fork says nothing about the bundle, so it is not reported as damage.
        if (child < 0)
            return {};

        if (child == 0)
        {
            // RTLD_NOW resolves the library's functions at once, so a missing one fails here and
            // not at its first call.
            auto* handle = dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);
            // _exit skips exit handlers and stdio flushing: the child holds a copy of the parent's
            // buffers, and exit would write out pending output a second time.
            _exit (handle != nullptr && dlsym (handle, "GetPluginFactory") != nullptr ? 0 : 3);
        }

        int status = 0;
        waitpid (child, &status, 0);

        if (WIFSIGNALED (status))
            return bundlePath + " is damaged: loading its library crashed (" + juce::String (strsignal (WTERMSIG (status))) + ")";

        if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return bundlePath + " is damaged: its library does not load as a VST3 plug-in";

        return {};
    }

    bool describe (const juce::String& bundlePath, juce::PluginDescription& description, juce::String& error)
    {
        if (! juce::File (bundlePath).exists())
        {
            error = "no plug-in bundle at " + bundlePath;
            return false;
        }

        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, bundlePath);

        // Exactly one plug-in is accepted: a bundle with several is refused just like one with
        // none, so found[0] below is never a choice among many.
        if (found.size() != 1)
        {
            error = bundlePath + " is not a loadable VST3 bundle";
            return false;
        }

        description = *found[0];
        return true;
    }

    // Goes through describe first, because JUCE creates an instance from a description and not
    // from a path. Returns null on failure, with the reason from describe, from JUCE, or from the
    // fallback below when JUCE gave none.
    std::unique_ptr<juce::AudioPluginInstance> load (const juce::String& bundlePath, double sampleRate,
                                                     int blockSize, juce::String& error)
    {
        juce::PluginDescription description;

        if (! describe (bundlePath, description, error))
            return {};

        juce::VST3PluginFormat format;
        auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

        if (instance == nullptr && error.isEmpty())
            error = "could not load " + bundlePath;

        return instance;
    }

    std::unique_ptr<juce::AudioPluginInstance> loadLv2 (const juce::File& folder, const juce::String& uri, double sampleRate,
                                                        int blockSize, juce::String& error)
    {
        juce::LV2PluginFormat format;
        // The search has to come before the lookup: the plug-in is then found by its URI among the
        // bundles of this folder, where a VST3 lookup would take a file path.
        format.searchPathsForPlugins (juce::FileSearchPath (folder.getFullPathName()), true, false);

        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, uri);

        if (found.isEmpty())
        {
            error = "no LV2 plug-in " + uri + " in " + folder.getFullPathName();
            return {};
        }

        return format.createInstanceFromDescription (*found[0], sampleRate, blockSize, error);
    }

    // The comparison is exact, case included, and the first match wins. The 100 is the longest
    // name asked for, so a longer one could not match in full.
    juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }

    // Peels off three layers: JUCE's binary wrapper around the XML, the Base64 text of the
    // IComponent element, and the bytes after the plug-in's own block. If a layer is missing or
    // does not decode, the result is empty.
    juce::MemoryBlock processorState (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);

        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;

        if (component == nullptr)
            return {};

        juce::MemoryBlock componentState;

        if (! componentState.fromBase64Encoding (component->getAllSubText()))
            return {};

        const auto size = ownBlockSize (componentState);
        return size > 0 ? juce::MemoryBlock (componentState.getData(), size) : juce::MemoryBlock();
    }

    // Opens the same layers as processorState, swaps the block and closes them again in reverse
    // order. A state without an IComponent element comes back unchanged.
    juce::MemoryBlock withProcessorState (const juce::MemoryBlock& hostState, const juce::MemoryBlock& processorBlock)
    {
        auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
        auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;

        if (component == nullptr)
            return hostState;

        juce::MemoryBlock componentState;
        componentState.fromBase64Encoding (component->getAllSubText());
        const auto oldSize = ownBlockSize (componentState);

        juce::MemoryOutputStream replaced;
        replaced.write (processorBlock.getData(), processorBlock.getSize());
        // What followed the old block follows the new one, whatever its size: of 150 bytes with an
        // own block of 109, the last 41 are kept.
        replaced.write (componentState.begin() + oldSize, componentState.getSize() - oldSize);

        // addTextElement appends, so without this the new Base64 text would run on from the old.
        component->deleteAllTextElements();
        component->addTextElement (replaced.getMemoryBlock().toBase64Encoding());

        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary (*head, result);
        return result;
    }

    // The instance's current state serves as the carrier: wrapper and trailer come from it, and
    // only the processor's block is exchanged.
    void restoreProcessorState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& processorBlock)
    {
        juce::MemoryBlock hostState;
        instance.getStateInformation (hostState);
        const auto restored = withProcessorState (hostState, processorBlock);
        instance.setStateInformation (restored.getData(), (int) restored.getSize());
    }

    namespace
    {
        // JUCE hands out a VST3 client only through a visitor. `use` must be set before
        // getExtensions is called, since calling an empty std::function throws.
        struct Vst3PresetAccess : juce::ExtensionsVisitor
        {
            std::function<void (const VST3Client&)> use;
            void visitVST3Client (const VST3Client& client) override { use (client); }
        };
    }

    juce::MemoryBlock vstPreset (juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock preset;
        Vst3PresetAccess access;
        // The function runs before getExtensions returns, so capturing a local by reference holds.
        // If no VST3 client is visited, the preset stays empty.
        access.use = [&] (const auto& client) { preset = client.getPreset(); };
        instance.getExtensions (access);
        return preset;
    }

    bool loadVstPreset (juce::AudioPluginInstance& instance, const juce::MemoryBlock& preset)
    {
        // Stays false when the instance is not a VST3 one, as the function below is then not
        // called.
        bool loaded = false;
        Vst3PresetAccess access;
        access.use = [&] (const auto& client) { loaded = client.setPreset (preset); };
        instance.getExtensions (access);
        return loaded;
    }
}
