// SPDX-License-Identifier: GPL-3.0-or-later

/*  The standalone pedal's application: JUCE's own standalone application,
    keeping its settings file where it always was, with the pedal's window.
*/

#include "standalone/PedalWindow.h"

namespace
{
    class PedalApplication : public juce::JUCEApplication
    {
    public:
        PedalApplication()
        {
            juce::PropertiesFile::Options options;
            options.applicationName = getApplicationName();
            options.filenameSuffix = ".settings";
            options.osxLibrarySubFolder = "Application Support";
           #if JUCE_LINUX || JUCE_BSD
            options.folderName = "~/.config";
           #endif
            properties.setStorageParameters (options);
        }

        const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
        const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
        bool moreThanOneInstanceAllowed() override { return true; }
        void anotherInstanceStarted (const juce::String&) override {}

        void initialise (const juce::String&) override
        {
            window = std::make_unique<PedalWindow> (getApplicationName(), properties.getUserSettings());
            window->setVisible (true);
        }

        void shutdown() override
        {
            window = nullptr;
            properties.saveIfNeeded();
        }

        /** Asked by the desktop, the window's close button or a signal that
            ends the session: the sound is saved, open dialogs close, it ends. */
        void systemRequestedQuit() override
        {
            if (window != nullptr)
                window->pluginHolder->savePluginState();

            if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
                juce::Timer::callAfterDelay (100, []
                {
                    if (auto* application = juce::JUCEApplicationBase::getInstance())
                        application->systemRequestedQuit();
                });
            else
                quit();
        }

    private:
        juce::ApplicationProperties properties;
        std::unique_ptr<PedalWindow> window;
    };
}

JUCE_CREATE_APPLICATION_DEFINE (PedalApplication)
