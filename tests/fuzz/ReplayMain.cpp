// Runs a fuzz target's LLVMFuzzerTestOneInput once on every file under the
// folders (or files) given on the command line, as libFuzzer would with
// inputs given by name. Fails when nothing was found to run.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace
{
std::vector<std::filesystem::path> inputsUnder (const std::filesystem::path& path)
{
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_regular_file (path))
        inputs.push_back (path);
    else if (std::filesystem::is_directory (path))
        for (const auto& entry : std::filesystem::recursive_directory_iterator (path))
            if (entry.is_regular_file())
                inputs.push_back (entry.path());
    return inputs;
}

std::vector<std::uint8_t> contentOf (const std::filesystem::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}
} // namespace

int main (int argc, char** argv)
{
    LLVMFuzzerInitialize (&argc, &argv);

    int numRun = 0;
    for (int i = 1; i < argc; ++i)
    {
        for (const auto& input : inputsUnder (argv[i]))
        {
            std::printf ("%s\n", input.c_str());
            std::fflush (stdout);
            const auto bytes = contentOf (input);
            // Like libFuzzer, never hand the target a null pointer.
            const std::uint8_t none = 0;
            LLVMFuzzerTestOneInput (bytes.empty() ? &none : bytes.data(), bytes.size());
            ++numRun;
        }
    }

    std::printf ("%d inputs run\n", numRun);
    return numRun > 0 ? 0 : 1;
}
