// selvora-preset-design: designs the factory bank, writes its tables and
// reports on its quality.
//
//   selvora-preset-design design --render R --plugin P --tables FILE --report DIR [--seed N] [--work DIR]
//   selvora-preset-design report --render R --plugin P --report DIR [--work DIR]
//   selvora-preset-design tables --tables FILE [--seed N]
//
// "design" draws candidates from the category archetypes, measures them with
// selvora-render through the plug-in, trims their loudness, keeps those that
// meet the rules and writes the tables and the report. "report" measures the
// bank compiled into this program and exits with 1 when a preset fails a
// rule. "tables" writes the compiled bank's tables again, which reproduces
// the file it was compiled from byte for byte.

#include "BankDesigner.h"
#include "BankReport.h"
#include "CompiledBank.h"
#include "TableWriter.h"

#include <iostream>

namespace
{
using namespace Quenwick::PresetDesign;

struct Arguments
{
    juce::String mode;
    juce::StringPairArray options;
};

Arguments parseArguments (int argc, char* argv[])
{
    Arguments arguments;
    if (argc > 1)
        arguments.mode = argv[1];
    for (int i = 2; i + 1 < argc; i += 2)
        arguments.options.set (juce::String (argv[i]).trimCharactersAtStart ("-"), argv[i + 1]);
    return arguments;
}

juce::File fileOption (const Arguments& arguments, const char* name)
{
    const auto value = arguments.options[name];
    return value.isEmpty() ? juce::File() : juce::File::getCurrentWorkingDirectory().getChildFile (value);
}

int usage()
{
    std::cerr << "usage: selvora-preset-design design --render R --plugin P --tables FILE --report DIR [--seed N] [--work DIR]\n"
                 "       selvora-preset-design report --render R --plugin P --report DIR [--work DIR]\n"
                 "       selvora-preset-design tables --tables FILE [--seed N]\n";
    return 2;
}

RenderSetup renderSetup (const Arguments& arguments)
{
    RenderSetup setup;
    setup.renderExecutable = fileOption (arguments, "render");
    setup.plugin = fileOption (arguments, "plugin").getFullPathName();
    setup.workDirectory = arguments.options.containsKey ("work")
                            ? fileOption (arguments, "work")
                            : juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("selvora-preset-design");
    return setup;
}

int reportFailures (const std::vector<juce::StringArray>& failures, const juce::File& reportDirectory)
{
    int numFailing = 0;
    for (const auto& f : failures)
        numFailing += f.isEmpty() ? 0 : 1;
    std::cout << "report: " << reportDirectory.getFullPathName() << " (" << numFailing << " presets fail a rule)" << std::endl;
    return numFailing == 0 ? 0 : 1;
}

int design (const Arguments& arguments)
{
    const auto tables = fileOption (arguments, "tables");
    const auto reportDirectory = fileOption (arguments, "report");
    if (tables == juce::File() || reportDirectory == juce::File())
        return usage();

    DesignSettings settings;
    settings.seed = arguments.options.getValue ("seed", juce::String (DesignSettings::defaultSeed)).getLargeIntValue();

    const PresetRenderer renderer (renderSetup (arguments));
    const auto bank = designBank (renderer, settings, [] (const juce::String& line) { std::cout << line << std::endl; });
    reportDirectory.createDirectory();
    reportDirectory.getChildFile ("rejected-candidates.txt").replaceWithText (bank.rejections.joinIntoString ("\n") + "\n", false, false, "\n");
    std::cout << bank.candidatesMeasured << " renders, " << bank.rejections.size() << " candidates rejected" << std::endl;
    if (! bank.complete)
    {
        std::cerr << "selvora-preset-design: " << (bank.error.isNotEmpty() ? bank.error : "could not fill every slot")
                  << "; tables not written" << std::endl;
        return 1;
    }

    if (! tables.replaceWithText (writeFactoryTables (bank.presets, designCommand (settings.seed)), false, false, "\n"))
    {
        std::cerr << "selvora-preset-design: cannot write " << tables.getFullPathName() << std::endl;
        return 1;
    }
    std::cout << "tables: " << tables.getFullPathName() << std::endl;
    return reportFailures (writeBankReport (reportDirectory, bank.presets, bank.features), reportDirectory);
}

int report (const Arguments& arguments)
{
    const auto reportDirectory = fileOption (arguments, "report");
    if (reportDirectory == juce::File())
        return usage();

    const PresetRenderer renderer (renderSetup (arguments));
    const auto presets = readCompiledBank();
    std::vector<PresetValues> values;
    for (const auto& preset : presets)
        values.push_back (preset.values);

    const auto measurements = renderer.measureAll (values);
    std::vector<SoundFeatures> features;
    for (size_t p = 0; p < measurements.size(); ++p)
    {
        if (! measurements[p].features)
        {
            std::cerr << "selvora-preset-design: " << presets[p].name << ": " << measurements[p].error << std::endl;
            return 1;
        }
        features.push_back (*measurements[p].features);
    }
    return reportFailures (writeBankReport (reportDirectory, presets, features), reportDirectory);
}

int tables (const Arguments& arguments)
{
    const auto file = fileOption (arguments, "tables");
    if (file == juce::File())
        return usage();
    const auto seed = arguments.options.getValue ("seed", juce::String (DesignSettings::defaultSeed)).getLargeIntValue();
    return file.replaceWithText (writeFactoryTables (readCompiledBank(), designCommand (seed)), false, false, "\n") ? 0 : 1;
}
} // namespace

int main (int argc, char* argv[])
{
    const auto arguments = parseArguments (argc, argv);
    if (arguments.mode == "design")
        return design (arguments);
    if (arguments.mode == "report")
        return report (arguments);
    if (arguments.mode == "tables")
        return tables (arguments);
    return usage();
}
