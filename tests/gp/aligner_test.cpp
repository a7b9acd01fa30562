#include "gp/Aligner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

// Let an impossible request come back as a null pointer under AddressSanitizer
// too, so the failure path of the aligned allocation can be exercised.
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}

namespace {

using KELV::GP::SIMD::Aligner;

bool isAligned16(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

// Odd sizes and a leading char member, so that only the class-level operator
// new can account for the alignment of the object address.
struct OddProcessor : Aligner {
    char tag = 'x';
    float samples[3] = {1.0f, 2.0f, 3.0f};
};

struct Interface {
    virtual ~Interface() = default;
    virtual int value() const = 0;
};

// The mastering processors name the aligner as their second base.
struct SecondBaseProcessor : Interface, Aligner {
    explicit SecondBaseProcessor(int* destroyed) : destroyed_(destroyed) {}
    ~SecondBaseProcessor() override { ++*destroyed_; }
    int value() const override { return 7; }
    int* destroyed_;
    double state[5] = {};
};

// A processor with a member aligned beyond 16 bytes keeps that alignment.
struct WideVectorProcessor : Aligner {
    char tag = 'w';
    alignas(64) float lanes[16] = {};
};

struct ThrowingProcessor : Aligner {
    ThrowingProcessor() { throw std::runtime_error("constructor failed"); }
    char bytes[24];
};

TEST(Aligner, ObjectsOfDerivedClassesAreSixteenByteAligned) {
    std::vector<std::unique_ptr<OddProcessor>> objects;
    for (int i = 0; i < 64; ++i) {
        objects.emplace_back(new OddProcessor);
        // Interleave small plain allocations so the heap does not hand out a
        // conveniently aligned run by chance.
        auto spacer = std::make_unique<char[]>(static_cast<std::size_t>(i % 7 + 1));
        ASSERT_TRUE(isAligned16(objects.back().get())) << "object " << i;
        EXPECT_EQ(objects.back()->samples[2], 3.0f);
    }
}

TEST(Aligner, ArraysOfDerivedClassesAreSixteenByteAligned) {
    std::unique_ptr<OddProcessor[]> array(new OddProcessor[5]);
    EXPECT_TRUE(isAligned16(array.get()));
    EXPECT_EQ(array[4].tag, 'x');
}

TEST(Aligner, OverAlignedDerivedClassesKeepTheirStricterAlignment) {
    std::vector<std::unique_ptr<WideVectorProcessor>> objects;
    for (int i = 0; i < 16; ++i) {
        objects.emplace_back(new WideVectorProcessor);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(objects.back().get()) % 64, 0u) << "object " << i;
    }
    std::unique_ptr<WideVectorProcessor[]> array(new WideVectorProcessor[3]);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&array[1]) % 64, 0u);
}

TEST(Aligner, DeleteThroughInterfaceRunsDerivedDestructor) {
    int destroyed = 0;
    Interface* processor = new SecondBaseProcessor(&destroyed);
    EXPECT_TRUE(isAligned16(dynamic_cast<SecondBaseProcessor*>(processor)));
    EXPECT_EQ(processor->value(), 7);
    delete processor;
    EXPECT_EQ(destroyed, 1);
}

TEST(Aligner, PlacementNewStillWorksForDerivedClasses) {
    alignas(16) unsigned char storage[sizeof(OddProcessor)];
    auto* p = new (storage) OddProcessor;
    EXPECT_EQ(static_cast<void*>(p), static_cast<void*>(storage));
    p->~OddProcessor();
}

TEST(Aligner, ConstructorExceptionReleasesTheBlockAndPropagates) {
    // The matching class-level delete runs; AddressSanitizer reports a leak otherwise.
    EXPECT_THROW(new ThrowingProcessor, std::runtime_error);
}

TEST(Aligner, ExhaustionThrowsBadAllocWithItsText) {
    // Read at run time so the compiler cannot see (and warn about) the size.
    volatile std::size_t impossible = std::numeric_limits<std::size_t>::max() - 4096;
    try {
        Aligner::operator new(impossible);
        FAIL() << "an impossible allocation succeeded";
    } catch (const std::bad_alloc& e) {
        EXPECT_EQ(std::string(e.what()), "bad allocation");
    }
}

}  // namespace
