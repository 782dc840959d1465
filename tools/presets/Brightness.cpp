#include "Brightness.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>

namespace Quenwick::PresetDesign
{

namespace
{
/** FFTW's planner is not thread-safe; executing a plan is. */
std::mutex plannerMutex;

struct FftBuffers
{
    explicit FftBuffers (int size)
        : input (fftwf_alloc_real ((size_t) size)),
          output (fftwf_alloc_complex ((size_t) size / 2 + 1))
    {
        const std::lock_guard<std::mutex> lock (plannerMutex);
        plan = fftwf_plan_dft_r2c_1d (size, input, output, FFTW_ESTIMATE);
    }

    ~FftBuffers()
    {
        {
            const std::lock_guard<std::mutex> lock (plannerMutex);
            fftwf_destroy_plan (plan);
        }
        fftwf_free (input);
        fftwf_free (output);
    }

    float* input;
    fftwf_complex* output;
    fftwf_plan plan;
};

int nextPowerOfTwo (int n) noexcept
{
    int size = 1;
    while (size < n)
        size *= 2;
    return size;
}
} // namespace

double spectralCentroid (const float* samples, int numSamples, double sampleRate)
{
    if (numSamples < 2)
        return 0.0;

    const auto size = nextPowerOfTwo (numSamples);
    FftBuffers fft (size);

    const double twoPi = 2.0 * M_PI;
    for (int i = 0; i < size; ++i)
    {
        const double window = i < numSamples ? 0.5 - 0.5 * std::cos (twoPi * i / (numSamples - 1)) : 0.0;
        fft.input[i] = i < numSamples ? (float) (samples[i] * window) : 0.0f;
    }
    fftwf_execute (fft.plan);

    double weighted = 0.0, total = 0.0;
    for (int k = 1; k <= size / 2; ++k)
    {
        const double magnitude = std::hypot ((double) fft.output[k][0], (double) fft.output[k][1]);
        weighted += magnitude * k * sampleRate / size;
        total += magnitude;
    }
    return total > 0.0 ? weighted / total : 0.0;
}

} // namespace Quenwick::PresetDesign
