#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <string>

/** A VST3 module opened as a host opens one on Linux: dlopen, ModuleEntry,
    then the factory; closed in the reverse order. Nothing but the SDK's
    interfaces, so that it serves tests that must see the plug-in alone. */
class Vst3Module
{
public:
    explicit Vst3Module (const std::string& binaryPath)
    {
        handle = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));

        if (moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr && moduleEntry (handle))
            factory = getFactory();
    }

    ~Vst3Module()
    {
        if (factory != nullptr)
            factory->release();

        if (moduleExit != nullptr)
            moduleExit();

        if (handle != nullptr)
            dlclose (handle);
    }

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    void* handle = nullptr;
    bool (*moduleEntry) (void*) = nullptr;
    bool (*moduleExit)() = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
};
