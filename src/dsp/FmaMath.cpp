/*
 * Decides once, during static initialisation, whether the processor has FMA with AVX2 and whether
 * it has the four AVX-512 subsets. It keeps two relaxed atomic flags that tests set to force the
 * slower paths. usable() and avx512() combine the detected facts with those flags. It also defines
 * the tables and polynomial coefficients that the header's inline functions read.
 */
#include "dsp/FmaMath.h"

#include <atomic>

namespace KELV::DSP::FMAMATH {

namespace {
// The C library picks its FMA versions of these functions when the processor
// offers both FMA and AVX2. Decided during static initialisation, so the
// audio thread's first call meets no initialisation guard.
bool detectFma() {
    // __builtin_cpu_supports can run here before the runtime has filled in its processor data, so
    // that data is set up first.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
}
const bool fmaPresent = detectFma();
bool detectAvx512() {
    __builtin_cpu_init();
    // All four subsets are required; if any one is missing, avx512() is false.
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
           __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}
const bool avx512Present = detectAvx512();
// Relaxed ordering is enough because each flag is independent and publishes no other data; a store
// becomes visible to a later load.
std::atomic<bool> libraryOnly{false};
std::atomic<bool> avx2Only{false};
}  // namespace

bool usable() {
    return fmaPresent && !libraryOnly.load(std::memory_order_relaxed);
}

void useLibrary(bool on) {
    libraryOnly.store(on, std::memory_order_relaxed);
}

bool avx512() {
    // Requires usable(), so useLibrary(true) also turns off the AVX-512 paths without touching
    // avx2Only.
    return avx512Present && usable() && !avx2Only.load(std::memory_order_relaxed);
}

void limitToAvx2(bool on) {
    avx2Only.store(on, std::memory_order_relaxed);
}

namespace detail {

// The tables and polynomial coefficients below are those of Arm's
// optimized-routines (MIT licence), from which glibc takes these functions;
// the same constants are what makes the results match bit for bit.

const LogEntry log2Table[16] = {
    {0x1.661ec79f8f3bep+0, -0x1.efec65b963019p-2}, {0x1.571ed4aaf883dp+0, -0x1.b0b6832d4fca4p-2},
    {0x1.49539f0f010bp+0, -0x1.7418b0a1fb77bp-2},  {0x1.3c995b0b80385p+0, -0x1.39de91a6dcf7bp-2},
    {0x1.30d190c8864a5p+0, -0x1.01d9bf3f2b631p-2}, {0x1.25e227b0b8eap+0, -0x1.97c1d1b3b7afp-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.2f9e393af3c9fp-3}, {0x1.12358f08ae5bap+0, -0x1.960cbbf788d5cp-4},
    {0x1.0953f419900a7p+0, -0x1.a6f9db6475fcep-5}, {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.338ca9f24f53dp-4},  {0x1.ca4b31f026aap-1, 0x1.476a9543891bap-3},
    {0x1.b2036576afce6p-1, 0x1.e840b4ac4e4d2p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.40645f0c6651cp-2},
    {0x1.886e6037841edp-1, 0x1.88e9c2c1b9ff8p-2},  {0x1.767dcf5534862p-1, 0x1.ce0a44eb17bccp-2},
};
// In log2f, [3] multiplies r, [2] multiplies r², [1] multiplies r³ and [0] multiplies r⁴ of the
// reduced remainder r.
const double log2Poly[4] = {-0x1.712b6f70a7e4dp-2, 0x1.ecabf496832ep-2, -0x1.715479ffae3dep-1,
                            0x1.715475f35c8b8p0};

// The invc column is identical to log2Table's; only logc differs, because it is in base e.
const LogEntry logTable[16] = {
    {0x1.661ec79f8f3bep+0, -0x1.57bf7808caadep-2}, {0x1.571ed4aaf883dp+0, -0x1.2bef0a7c06ddbp-2},
    {0x1.49539f0f010bp+0, -0x1.01eae7f513a67p-2},  {0x1.3c995b0b80385p+0, -0x1.b31d8a68224e9p-3},
    {0x1.30d190c8864a5p+0, -0x1.6574f0ac07758p-3}, {0x1.25e227b0b8eap+0, -0x1.1aa2bc79c81p-3},
    {0x1.1bb4a4a1a343fp+0, -0x1.a4e76ce8c0e5ep-4}, {0x1.12358f08ae5bap+0, -0x1.1973c5a611cccp-4},
    {0x1.0953f419900a7p+0, -0x1.252f438e10c1ep-5}, {0x1p+0, 0x0p+0},
    {0x1.e608cfd9a47acp-1, 0x1.aa5aa5df25984p-5},  {0x1.ca4b31f026aap-1, 0x1.c5e53aa362eb4p-4},
    {0x1.b2036576afce6p-1, 0x1.526e57720db08p-3},  {0x1.9c2d163a1aa2dp-1, 0x1.bc2860d22477p-3},
    {0x1.886e6037841edp-1, 0x1.1058bc8a07ee1p-2},  {0x1.767dcf5534862p-1, 0x1.4043057b6ee09p-2},
};
// In logOrdinary the r term has coefficient 1, and [2], [1] and [0] scale r², r³ and r⁴.
const double logPoly[3] = {-0x1.00ea348b88334p-2, 0x1.5575b0be00b6ap-2, -0x1.ffffef20a4123p-2};

// The header indexes this table by ki % 32 and adds ki << 47 to the entry's bits, which scales the
// entry by the integer part of the power.
const std::uint64_t exp2Table[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
// The header evaluates 1 + [2]·r + [1]·r² + [0]·r³.
const double exp2Poly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};

}  // namespace detail

}  // namespace KELV::DSP::FMAMATH
