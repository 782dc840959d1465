/*
 * Makes preset names by joining an adjective and a noun from one category's word lists. drawNames
 * looks the category up in a constant table, puts the possible pairs in a random order and accepts
 * names from the front until it has enough. The caller owns the random generator and the list of
 * taken names, so passing the same list to successive calls keeps names unique across categories.
 * The result can be shorter than requested, and it is empty for a category the table lacks.
 */
#include "PresetNames.h"

#include <algorithm>
#include <map>

namespace Quenwick::PresetDesign
{

namespace
{
// drawNames refers to words by their index in these lists, so inserting or reordering words
// changes the names that a given random seed produces.
struct WordLists
{
    juce::StringArray adjectives;
    juce::StringArray nouns;
};

/** Original word lists per category: materials, weather and motion for the
    adjectives, a sound's character for the nouns. */
const std::map<juce::String, WordLists>& getWordLists()
{
    // Built on the first call and kept for the life of the program, so references and iterators
    // into it stay valid. Keys match by exact spelling and case. Categories share some words:
    // "Rolling Pulse" can come from both Arp and Bass, and the list of taken names is what stops
    // it appearing twice.
    static const std::map<juce::String, WordLists> lists {
        { "SFX", { { "Rusted", "Orbital", "Shattered", "Magnetic", "Hollow", "Feral", "Drowned", "Static", "Phantom",
                     "Spiral", "Molten", "Frozen", "Restless", "Broken", "Wired", "Sunken", "Ionic", "Scattered",
                     "Hungry", "Falling", "Rising", "Twisted", "Distant", "Sonic", "Warped", "Lunar", "Burning",
                     "Stray", "Silent", "Wild", "Electric", "Buried" },
                   { "Sonar", "Comet", "Siren", "Engine", "Swarm", "Beacon", "Reactor", "Signal", "Vortex", "Dropship",
                     "Cascade", "Tremor", "Probe", "Relay", "Flare", "Transmission", "Machine", "Portal", "Meteor",
                     "Circuit", "Radar", "Satellite", "Turbine", "Warning", "Rift", "Descent", "Launch", "Impact",
                     "Ghost", "Spark", "Storm", "Drone" } } },
        { "Keys", { { "Velvet", "Amber", "Glass", "Ivory", "Wooden", "Copper", "Dusty", "Mellow", "Silver", "Soft",
                      "Honey", "Polished", "Rounded", "Felt", "Pale", "Warm", "Gentle", "Bright", "Faded", "Parlour",
                      "Tender", "Golden", "Clear", "Quiet", "Hazel" },
                    { "Keys", "Tines", "Mallet", "Chime", "Piano", "Clav", "Keyboard", "Hammer", "Bell", "Celeste",
                      "Upright", "Pluck", "Marimba", "Reed", "Harp", "Dulcimer", "Tone", "Studio", "Toy Piano",
                      "Music Box", "Kalimba", "Lounge" } } },
        { "Lead", { { "Searing", "Singing", "Soaring", "Crying", "Golden", "Burnt", "Fiery", "Hot", "Sharp", "Bold",
                      "Gliding", "Proud", "Smoky", "Howling", "Lucid", "Royal", "Bronze", "Rough", "Sweet", "Solar",
                      "Liquid", "Steel", "Acid", "Neon" },
                    { "Lead", "Solo", "Voice", "Whistle", "Horn", "Flute", "Cry", "Line", "Song", "Wail", "Glide",
                      "Trumpet", "Call", "Anthem", "Hero", "Saw", "Square", "Melody", "Sermon", "Ballad", "Heat" } } },
        { "Pad", { { "Drifting", "Misty", "Slow", "Endless", "Floating", "Frosted", "Twilight", "Hazy", "Velvet",
                     "Glacial", "Amber", "Deep", "Ocean", "Northern", "Silken", "Evening", "Dreaming", "Aurora",
                     "Cloud", "Woven", "Morning", "Hushed", "Breathing" },
                   { "Pad", "Haze", "Horizon", "Choir", "Tide", "Veil", "Canopy", "Field", "Glow", "Air", "Strings",
                     "Dusk", "Dawn", "Mist", "Drift", "Bloom", "Halo", "Swell", "Shore", "Garden", "Nebula", "Sky" } } },
        { "Arp", { { "Ticking", "Bouncing", "Running", "Pulsing", "Nimble", "Busy", "Rolling", "Clockwork", "Skipping",
                     "Quick", "Dotted", "Tiny", "Jumping", "Chasing", "Racing", "Cycling" },
                   { "Steps", "Arp", "Gears", "Ladder", "Sequence", "Pattern", "Stairs", "Pulse", "Dots", "Runner",
                     "Motor", "Spinner", "Wheel", "Shuttle", "Loop" } } },
        { "Buzz", { { "Angry", "Nasal", "Grinding", "Snarling", "Gritty", "Fuzzy", "Raw", "Biting", "Crunchy", "Rasping",
                      "Sour", "Brassy", "Jagged", "Crude", "Spiky" },
                    { "Buzz", "Hornet", "Wasp", "Saw", "Reed", "Rasp", "Kazoo", "Growl", "Fuzz", "Square", "Hive",
                      "Hum", "Razor", "Zapper" } } },
        { "Bass", { { "Deep", "Rubber", "Heavy", "Round", "Dark", "Thick", "Punchy", "Fat", "Basalt", "Tar", "Iron",
                      "Low", "Solid", "Muddy", "Rolling" },
                    { "Bass", "Sub", "Floor", "Bottom", "Rumble", "Thump", "Growl", "Foundation", "Pulse", "Bounce",
                      "Pluck", "Groove", "Weight", "Cellar" } } },
        { "Bleep", { { "Little", "Blinking", "Pixel", "Tiny", "Chirping", "Plastic", "Candy", "Pocket", "Quirky", "Morse" },
                     { "Bleep", "Blip", "Beep", "Ping", "Chirp", "Pip", "Zap", "Bit", "Click", "Tone" } } },
    };
    return lists;
}

// Fisher-Yates shuffle. Going down from the last item, it swaps item i with one at 0..i; nextInt
// excludes its bound, hence i + 1.
template <typename T>
void shuffle (std::vector<T>& items, juce::Random& random)
{
    // The size is cast to int before the subtraction, so an empty vector starts at -1 and skips
    // the loop.
    for (int i = (int) items.size() - 1; i > 0; --i)
        std::swap (items[(size_t) i], items[(size_t) random.nextInt (i + 1)]);
}
} // namespace

bool isAcceptableName (const juce::String& name)
{
    // A name of 24 characters passes and one of 25 fails. Comparing with the trimmed copy rejects
    // space at either end but allows it between words.
    if (name.isEmpty() || name.length() > maxNameLength || name.trim() != name)
        return false;
    for (auto character : name)
        if (character < 0x20 || character > 0x7e)
            return false;
    return true;
}

// Works in two passes over one shuffled list of pairs: the first insists on fresh words, the
// second allows repeats to fill the remaining places.
std::vector<juce::String> drawNames (const juce::String& category, int count, juce::Random& random, juce::StringArray& taken)
{
    std::vector<juce::String> names;
    const auto found = getWordLists().find (category);
    if (found == getWordLists().end())
        return names;

    const auto& words = found->second;
    // Holds the full cross product: 10 adjectives and 10 nouns, as for Bleep, give 100 pairs. The
    // first pass can then yield at most 10 names, so a request for 12 needs the second.
    std::vector<std::pair<int, int>> pairs;
    for (int a = 0; a < words.adjectives.size(); ++a)
        for (int n = 0; n < words.nouns.size(); ++n)
            pairs.emplace_back (a, n);
    shuffle (pairs, random);

    // Prefer names whose adjective and noun are both new in this category.
    juce::StringArray usedAdjectives, usedNouns;
    // A count of zero or less skips both passes.
    for (int pass = 0; pass < 2 && (int) names.size() < count; ++pass)
        for (const auto& [a, n] : pairs)
        {
            if ((int) names.size() == count)
                break;
            const auto& adjective = words.adjectives[a];
            const auto& noun = words.nouns[n];
            if (pass == 0 && (usedAdjectives.contains (adjective) || usedNouns.contains (noun)))
                continue;
            const auto name = adjective + " " + noun;
            // Also rejects names accepted in the first pass, which the second pass meets again.
            // The equality test keeps out a doubled word if one is in both lists.
            if (! isAcceptableName (name) || taken.contains (name, true) || adjective == noun)
                continue;
            names.push_back (name);
            taken.add (name);
            usedAdjectives.add (adjective);
            usedNouns.add (noun);
        }
    return names;
}

} // namespace Quenwick::PresetDesign
