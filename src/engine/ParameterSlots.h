#pragma once
// The latest value of each of a fixed set of parameters, handed from the GUI
// thread to the audio thread without a queue that could fill up: a change is
// never lost, and the audio thread applies every change it has not applied yet,
// oldest write first, at its next block. What the audio thread ends up using
// therefore always converges on the last values the GUI thread wrote.
//
// Each slot packs the value's 32 bits with a 32-bit write sequence number into
// one lock-free 64-bit atomic. The writer numbers its writes and publishes the
// highest number after each store; the reader takes only writes up to the
// published number, so it sees a consistent prefix of the writes and applies
// them in the order they were made. A slot written twice before the reader
// comes by is applied once, with its later value.
//
// `reviseIfOlder` lets the audio thread write a slot back (a preset's values
// read back from the processor) unless the GUI thread has written that slot
// after the event that caused the read-back; the value shown then still
// matches what the processor uses.
//
// Threads: one writer thread (the GUI thread) calls write; one reader thread
// (the audio thread) calls collect, markApplied and reviseIfOlder; value may be
// read on either. collect and reviseIfOlder never allocate, lock or wait.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "gp/BitCast.h"

namespace kelv::audio {

template <std::size_t Count>
class ParameterSlots {
public:
    static_assert(Count <= 64, "pending changes are collected into a fixed array");

    // One change to apply: the slot, its write number and its value's bits.
    struct Change {
        std::size_t slot = 0;
        std::uint32_t sequence = 0;
        std::uint32_t bits = 0;
        float asFloat() const { return KELV::GP::floatOf(bits); }
    };

    // Pending changes of one collect, oldest write first.
    struct Batch {
        std::array<Change, Count> changes{};
        std::size_t size = 0;
        const Change* begin() const { return changes.data(); }
        const Change* end() const { return changes.data() + size; }
    };

    ParameterSlots() {
        for (auto& s : slots_)
            s.store(0, std::memory_order_relaxed);
    }
    ParameterSlots(const ParameterSlots&) = delete;
    ParameterSlots& operator=(const ParameterSlots&) = delete;

    // Writer thread. Stores a new value with the next write number.
    void write(std::size_t slot, float value) { writeBits(slot, KELV::GP::bitsOf(value)); }
    void writeBits(std::size_t slot, std::uint32_t bits) {
        if (++written_ == 0)
            written_ = 1;  // 0 marks a slot never written
        const std::uint32_t sequence = written_;
        slots_[slot].store(pack(sequence, bits), std::memory_order_release);
        published_.store(sequence, std::memory_order_release);
    }

    // Any thread: the slot's current value.
    float value(std::size_t slot) const { return KELV::GP::floatOf(bitsAt(slot)); }
    std::uint32_t bitsAt(std::size_t slot) const {
        return static_cast<std::uint32_t>(slots_[slot].load(std::memory_order_acquire));
    }

    // Reader thread. The changes written since the reader last marked each slot
    // applied (every written slot when `everything` is set), oldest first. A
    // write still being published is left for the next collect.
    Batch collect(bool everything = false) const {
        Batch batch;
        const std::uint32_t published = published_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < Count; ++i) {
            const std::uint64_t packed = slots_[i].load(std::memory_order_acquire);
            const std::uint32_t sequence = sequenceOf(packed);
            if (sequence == 0 || isNewer(sequence, published))
                continue;  // never written, or newer than the published prefix
            if (!everything && sequence == applied_[i])
                continue;
            Change change{i, sequence, static_cast<std::uint32_t>(packed)};
            std::size_t at = batch.size++;  // insertion sort by write order; Count is small
            while (at > 0 && isNewer(batch.changes[at - 1].sequence, sequence)) {
                batch.changes[at] = batch.changes[at - 1];
                --at;
            }
            batch.changes[at] = change;
        }
        return batch;
    }

    // Reader thread: the change has been applied.
    void markApplied(const Change& change) { applied_[change.slot] = change.sequence; }

    // Reader thread. Replaces the slot's value, keeping its write number, when
    // the slot was last written before write number `cause`; a slot the writer
    // has written since is left alone. Returns whether the value was replaced.
    bool reviseIfOlder(std::size_t slot, float value, std::uint32_t cause) {
        std::uint64_t packed = slots_[slot].load(std::memory_order_acquire);
        const std::uint32_t sequence = sequenceOf(packed);
        if (!isNewer(cause, sequence))
            return false;
        // Fails only when the writer stored a newer write meanwhile, which wins.
        return slots_[slot].compare_exchange_strong(packed, pack(sequence, KELV::GP::bitsOf(value)),
                                                    std::memory_order_acq_rel, std::memory_order_acquire);
    }

private:
    static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "slots must be lock-free");

    static std::uint64_t pack(std::uint32_t sequence, std::uint32_t bits) {
        return (static_cast<std::uint64_t>(sequence) << 32) | bits;
    }
    static std::uint32_t sequenceOf(std::uint64_t packed) { return static_cast<std::uint32_t>(packed >> 32); }
    // Write numbers wrap; a is newer than b when it lies less than half the
    // number space after b.
    static bool isNewer(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

    std::array<std::atomic<std::uint64_t>, Count> slots_;
    std::atomic<std::uint32_t> published_{0};     // highest write number whose store is visible
    std::uint32_t written_ = 0;                   // writer thread only
    std::array<std::uint32_t, Count> applied_{};  // reader thread only
};

}  // namespace kelv::audio
