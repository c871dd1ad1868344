// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#if defined (_WIN32)
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <string>

/** A VST3 module opened as a host opens one: the library, its entry function
    (ModuleEntry on Linux, InitDll on Windows), then the factory; closed in
    the reverse order. Nothing but the SDK's interfaces, so that it serves
    tests that must see the plug-in alone. */
class Vst3Module
{
public:
    // `factory` is the sign of success: it stays null when any step fails, and PlugIn tests it
    // before going on.
    explicit Vst3Module (const std::string& binaryPath)
    {
       #if defined (_WIN32)
        // UTF-16 never needs more units than UTF-8 has bytes, so size() + 1 has room for the text
        // and its terminator. The call returns the count written, which trims the string.
        std::wstring widePath (binaryPath.size() + 1, L'\0');
        widePath.resize ((size_t) MultiByteToWideChar (CP_UTF8, 0, binaryPath.c_str(), -1, widePath.data(), (int) widePath.size()));
        library = LoadLibraryW (widePath.c_str());

        if (library == nullptr)
            return;

        auto initDll = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (library, "InitDll")));
        exitDll = reinterpret_cast<bool (*)()> (reinterpret_cast<void*> (GetProcAddress (library, "ExitDll")));
        auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (reinterpret_cast<void*> (GetProcAddress (library, "GetPluginFactory")));

        // InitDll may be absent, but if it exists it must succeed before the factory is asked for.
        if (getFactory != nullptr && (initDll == nullptr || initDll()))
            factory = getFactory();
       #else
        // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test;
        // RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded later.
        handle = dlopen (binaryPath.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
            return;

        moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit"));
        auto getFactory = reinterpret_cast<Steinberg::IPluginFactory* (*)()> (dlsym (handle, "GetPluginFactory"));

        // Here all three functions are required. ModuleEntry is called last in the condition, so
        // it runs only when the others were found.
        if (moduleEntry != nullptr && moduleExit != nullptr && getFactory != nullptr && moduleEntry (handle))
            factory = getFactory();
       #endif
    }

    ~Vst3Module()
    {
        // The factory's code lies in the library, so it must be released before the library is
        // unloaded. The same holds for objects it made, which PlugIn releases in its destructor's
        // body, before this member is destroyed.
        if (factory != nullptr)
            factory->release();

       #if defined (_WIN32)
        if (exitDll != nullptr)
            exitDll();

        if (library != nullptr)
            FreeLibrary (library);
       #else
        if (moduleExit != nullptr)
            moduleExit();

        if (handle != nullptr)
            dlclose (handle);
       #endif
    }

    // A copy would release the factory and close the library a second time.
    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

   #if defined (_WIN32)
    HMODULE library = nullptr;
    bool (*exitDll)() = nullptr;
   #else
    void* handle = nullptr;
    bool (*moduleEntry) (void*) = nullptr;
    bool (*moduleExit)() = nullptr;
   #endif

    Steinberg::IPluginFactory* factory = nullptr;
};
