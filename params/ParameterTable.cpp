/*
 * Expands the row macro into a constant array and answers lookups by index or identifier. Except
 * for getParameterInfo, the index lookups check the range first and return a neutral fallback, so
 * host placeholder indices can be passed to them.
 */
#include "params/ParameterTable.h"

#include <array>
#include <cstring>

namespace Quenwick
{

namespace
{
    // The enum expands from the same rows, so an enumerator is also its array position.
    // #identifier makes the enumerator's spelling the stored key; renaming one changes that key.
    constexpr std::array<ParameterInfo, kNumParameters> parameterTable {{
#define SELVORA_PARAMETER_ROW(identifier, hostName, converter, displayRule, syncSwitch, defaultValue) \
        { hostName, #identifier, ConverterKind::converter, DisplayRule::displayRule, syncSwitch, defaultValue },
        SELVORA_PARAMETER_TABLE (SELVORA_PARAMETER_ROW)
#undef SELVORA_PARAMETER_ROW
    }};

    constexpr const char* placeholderHostName = "Unused";
}

bool isParameterIndex (int index) noexcept
{
    return index >= 0 && index < kNumParameters;
}

const ParameterInfo& getParameterInfo (int index) noexcept
{
    // No range check here, unlike the other getters: a -1 from findParameterIndex must be caught
    // by the caller.
    return parameterTable[(size_t) index];
}

const char* getHostParameterName (int hostIndex) noexcept
{
    return isParameterIndex (hostIndex) ? parameterTable[(size_t) hostIndex].hostName : placeholderHostName;
}

const char* getParameterIdentifier (int index) noexcept
{
    return isParameterIndex (index) ? parameterTable[(size_t) index].identifier : "";
}

int findParameterIndex (const char* identifier) noexcept
{
    // A linear, case-sensitive search; identifier must not be null, since strcmp reads it.
    for (int i = 0; i < kNumParameters; ++i)
        if (std::strcmp (parameterTable[(size_t) i].identifier, identifier) == 0)
            return i;

    return -1;
}

float getDefaultParameterValue (int index) noexcept
{
    return isParameterIndex (index) ? parameterTable[(size_t) index].defaultValue : 0.0f;
}

ConverterKind getConverterKind (int index) noexcept
{
    return isParameterIndex (index) ? parameterTable[(size_t) index].converter : ConverterKind::Quantize;
}

DisplayRule getDisplayRule (int index) noexcept
{
    return isParameterIndex (index) ? parameterTable[(size_t) index].displayRule : DisplayRule::Plain;
}

int getSyncSwitch (int index) noexcept
{
    return isParameterIndex (index) ? parameterTable[(size_t) index].syncSwitch : kNoSyncSwitch;
}

} // namespace Quenwick
