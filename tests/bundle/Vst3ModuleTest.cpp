/*
 * Loads the built VST3 binary as a Linux host would and checks what its plug-in factory reports:
 * vendor details, flags, and three classes with their categories, ids and version strings. SetUp
 * opens the library, calls its entry point and fetches the factory. TearDown releases the factory,
 * calls the exit point and closes the library, in that order. Each test therefore gets a freshly
 * loaded module.
 */
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>

using namespace Steinberg;

namespace
{
// Writes the 16-byte class id as 32 upper-case hex digits so it can be compared with a string. The
// cast through unsigned char stops bytes above 0x7F from sign-extending.
std::string Hex (const TUID id)
{
    std::string text;
    char digits[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf (digits, sizeof (digits), "%02X", (unsigned) (unsigned char) id[i]);
        text += digits;
    }
    return text;
}

/** Loads the module the way a Linux VST3 host does: dlopen, ModuleEntry, GetPluginFactory. */
class Vst3ModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves every symbol at load time, so a missing symbol fails here and not in
        // the middle of a test. RTLD_LOCAL keeps the module's symbols out of the global namespace.
        handle = dlopen (HALVEX_VST3_BINARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        auto* moduleEntry = reinterpret_cast<bool (*) (void*)> (dlsym (handle, "ModuleEntry"));
        ASSERT_NE (moduleEntry, nullptr);
        // The entry point takes the library handle and must return true before the factory is
        // requested.
        ASSERT_TRUE (moduleEntry (handle));

        auto* getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        // The factory is released before ModuleExit and dlclose, because its code lives in the
        // library being unloaded.
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            // ModuleExit runs only if the module exports it.
            if (auto* moduleExit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                moduleExit();
            dlclose (handle);
        }
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
};

TEST_F (Vst3ModuleTest, FactoryNamesTheVendorWithUnicodeClassInfo)
{
    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "TolVANE");
    EXPECT_STREQ (info.url, "https://www.tolvane.com");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, 16);
}

TEST_F (Vst3ModuleTest, ListsTheProcessorControllerAndCompatibilityClassesInOrder)
{
    // There must be exactly three classes. Their extended info is read through IPluginFactory2.
    ASSERT_EQ (factory->countClasses(), 3);

    IPluginFactory2* factory2 = nullptr;
    // queryInterface hands back a counted reference, which the release at the end of the test
    // gives back.
    ASSERT_EQ (factory->queryInterface (IPluginFactory2_iid, reinterpret_cast<void**> (&factory2)), kResultOk);

    struct Expected
    {
        const char* category;
        const char* subCategories;
        const char* classId;
    };
    const Expected expected[] {
        { "Audio Module Class", "Fx", "ABCDEF019182FAEB546C766E48783771" },
        { "Component Controller Class", "Fx", "ABCDEF011234ABCD546C766E48783771" },
        { "Plugin Compatibility Class", "", "ABCDEF01C0DEF00D546C766E48783771" },
    };

    // All three classes share name, vendor, version, SDK string, flags and cardinality. They
    // differ only in category, subcategory and id, and the compatibility class has an empty
    // subcategory.
    for (int i = 0; i < 3; ++i)
    {
        PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info), kResultOk);
        EXPECT_STREQ (info.category, expected[i].category) << i;
        EXPECT_STREQ (info.subCategories, expected[i].subCategories) << i;
        EXPECT_EQ (Hex (info.cid), expected[i].classId) << i;
        EXPECT_STREQ (info.name, "TolVANE Halvex Delay") << i;
        EXPECT_STREQ (info.vendor, "TolVANE") << i;
        EXPECT_STREQ (info.version, "1.0.0") << i;
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.12") << i;
        EXPECT_EQ (info.classFlags, 0u) << i;
        EXPECT_EQ (info.cardinality, 0x7FFFFFFF) << i;
    }

    factory2->release();
}
} // namespace
