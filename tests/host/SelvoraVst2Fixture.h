#pragma once

#include "Vst2TestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace Quenwick::HostTest
{

/** Path of the built VST 2 library, given by the build. */
inline const char* selvoraVst2Path()
{
    return SELVORA_VST2_PATH;
}

/** Loads the built Selvora VST 2 library and opens one effect for each test. */
class SelvoraVst2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = std::make_unique<Vst2Library> (selvoraVst2Path());
        ASSERT_TRUE (library->isLoaded()) << library->error();
        auto* raw = library->createEffect();
        ASSERT_NE (raw, nullptr) << "VSTPluginMain returned no effect";
        effect = std::make_unique<Vst2Effect> (raw);
    }

    void TearDown() override
    {
        effect.reset();
        library.reset();
    }

    std::unique_ptr<Vst2Library> library;
    std::unique_ptr<Vst2Effect> effect;
};

} // namespace Quenwick::HostTest
