// SPDX-License-Identifier: GPL-3.0-or-later

#include "helpers/HostedPlugin.h"
#include "helpers/vst3host/Vst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>


using namespace Steinberg;

namespace
{
    // Hands Vst3Module the path of the built bundle's binary, turned from a JUCE string into a
    // std::string. Each test opens its own module and uses the factory only while that object
    // lives.
    struct OpenedModule : Vst3Module
    {
        OpenedModule() : Vst3Module (hostedPlugin::bundleBinary().getFullPathName().toStdString()) {}
    };

    // The byte order inside a TUID depends on the platform. Going through FUID gives the four
    // 32-bit words an id is written with, in an array EXPECT_EQ can compare whole.
    std::array<uint32, 4> words (const TUID id)
    {
        const FUID fuid = FUID::fromTUID (id);
        return { fuid.getLong1(), fuid.getLong2(), fuid.getLong3(), fuid.getLong4() };
    }

    // Packs four characters into one word, the first in the top byte: "Zade" gives 0x5A616465. The
    // array reference takes exactly four characters and their terminator. Each passes through
    // uint8 first, since a negative char would spread its sign over the bytes above it.
    constexpr uint32 fourCharacters (const char (&code)[5])
    {
        return ((uint32) (uint8) code[0] << 24) | ((uint32) (uint8) code[1] << 16)
             | ((uint32) (uint8) code[2] << 8) | (uint32) (uint8) code[3];
    }
}

TEST (Vst3Factory, ExportsTheLinuxEntryPointsAndDescribesTheVendor)
{
    OpenedModule module;
    ASSERT_NE (module.handle, nullptr) << dlerror();
    ASSERT_NE (module.moduleEntry, nullptr);
    ASSERT_NE (module.moduleExit, nullptr);
    ASSERT_NE (module.factory, nullptr);

    PFactoryInfo info;
    ASSERT_EQ (module.factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Dezovod Vovuda");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
    EXPECT_EQ (module.factory->countClasses(), 2);
}

TEST (Vst3Factory, ListsTheComponentAndControllerWithTheirIdsAndClassInfo)
{
    OpenedModule module;
    ASSERT_NE (module.factory, nullptr);

    IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (module.factory->queryInterface (IPluginFactory2::iid, (void**) &factory2), kResultOk);

    struct Expected
    {
        const char* category;
        std::array<uint32, 4> id;
    };

    // In the factory's index order; the two ids differ only in their second word.
    const Expected expected[] = {
        { "Audio Module Class",         { 0xABCDEF01, 0x9182FAEB, fourCharacters ("Zade"), fourCharacters ("Zo30") } },
        { "Component Controller Class", { 0xABCDEF01, 0x1234ABCD, fourCharacters ("Zade"), fourCharacters ("Zo30") } },
    };

    for (int index = 0; index < 2; ++index)
    {
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), kResultOk);
        SCOPED_TRACE (info.category);

        EXPECT_STREQ (info.category, expected[index].category);
        EXPECT_EQ (words (info.cid), expected[index].id);
        EXPECT_STREQ (info.name, "VO-3 EQ");
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_EQ (info.classFlags, 0u);
        EXPECT_STREQ (info.subCategories, "Fx");
        EXPECT_STREQ (info.vendor, "Dezovod Vovuda");
        EXPECT_STREQ (info.version, "1.0.0");
        EXPECT_STREQ (info.sdkVersion, kVstVersionString);
    }

    // Gives back the reference queryInterface added, while the module is still open.
    factory2->release();
}
