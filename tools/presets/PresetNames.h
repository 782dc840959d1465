#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Quenwick::PresetDesign
{

/** Longest preset name the bank allows. */
constexpr int maxNameLength = 24;

/** True for 1..maxNameLength printable ASCII characters without leading or trailing space. */
bool isAcceptableName (const juce::String& name);

/** Names for `count` presets of a category: an adjective and a noun from
    the category's word lists, in an order drawn from `random`. A name is
    skipped when it is too long or when `taken` already holds it (ignoring
    case); every name returned is added to `taken`. */
std::vector<juce::String> drawNames (const juce::String& category, int count, juce::Random& random, juce::StringArray& taken);

} // namespace Quenwick::PresetDesign
