// SPDX-License-Identifier: GPL-3.0-or-later

/*  What a CLAP host finds in the file: one factory of two plug-ins, stereo and
    mono, as the LV2 bundle has them. Two plug-ins rather than one with two
    port layouts, because CLAP 1.1 has no way for a host to choose a layout,
    and because a host then lists each as what it is on a track. Their IDs are
    stored in every project: they never change. */

#include "Identity.h"
#include "clap/ClapPlugin.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>
#include <new>

namespace vo3clap
{
    namespace
    {
        const char* stereoFeatures[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_EQUALIZER, CLAP_PLUGIN_FEATURE_STEREO, nullptr };
        const char* monoFeatures[] { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_EQUALIZER, CLAP_PLUGIN_FEATURE_MONO, nullptr };

        constexpr const char* description = "A seven-band graphic equaliser in the shape of a guitar pedal";

        constexpr clap_plugin_descriptor_t describe (const char* id, const char* name, const char** features)
        {
            return { CLAP_VERSION_INIT, id, name, VO3_COMPANY_NAME, VO3_LV2_URI, VO3_LV2_URI, VO3_LV2_URI,
                     VO3_VERSION, description, features };
        }

        const Variant* const variants[] { &stereo, &mono };

        const clap_plugin_factory_t factory {
            [] (const clap_plugin_factory_t*) { return (uint32_t) std::size (variants); },
            [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
            {
                return index < std::size (variants) ? &variants[index]->descriptor : nullptr;
            },
            [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
            {
                if (host == nullptr || id == nullptr || ! clap_version_is_compatible (host->clap_version))
                    return nullptr;

                for (const auto* variant : variants)
                    if (std::strcmp (variant->descriptor.id, id) == 0)
                        if (auto* plugin = new (std::nothrow) Plugin (*host, *variant))
                            return plugin->clap();

                return nullptr;
            },
        };
    }

    const Variant stereo { describe (VO3_CLAP_ID, VO3_PRODUCT_NAME, stereoFeatures), 2 };
    const Variant mono { describe (VO3_CLAP_ID ".mono", VO3_PRODUCT_NAME " Mono", monoFeatures), 1 };
}

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry {
    CLAP_VERSION_INIT,
    [] (const char*) { return true; },
    [] {},
    [] (const char* id) -> const void* { return id != nullptr && std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &vo3clap::factory : nullptr; },
};
