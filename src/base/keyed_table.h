#pragma once

// A fixed table of values under 64-bit keys, set-associative: a key lives in
// one set of kWays entries, and the entry written longest ago in that set
// makes room for a new key. Its size never changes after it is made, so it
// may be shared by every connection without ever growing; the user locks.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace varnel {

template <class TValue, std::size_t kEntries, std::size_t kWays>
class TKeyedTable {
    static_assert(kEntries % kWays == 0);

public:
    TKeyedTable() : FEntries(std::make_unique<std::array<TEntry, kEntries>>()) {}

    // Key 0 is never found: it stands for no key.
    const TValue* Find(std::uint64_t key) const {
        if (key == 0) return nullptr;
        const std::size_t set = SetOf(key);
        for (std::size_t way = 0; way < kWays; ++way) {
            const TEntry& entry = (*FEntries)[set + way];
            if (entry.Key == key) return &entry.Value;
        }
        return nullptr;
    }
    TValue* Find(std::uint64_t key) {
        return const_cast<TValue*>(static_cast<const TKeyedTable&>(*this).Find(key));
    }

    // The value under key to write, as the newest of its set: the one kept
    // there, else the oldest of the set, given over to key.
    TValue& Place(std::uint64_t key) {
        const std::size_t set = SetOf(key);
        TEntry* target = nullptr;
        for (std::size_t way = 0; way < kWays; ++way) {
            TEntry& entry = (*FEntries)[set + way];
            if (entry.Key == key) {
                target = &entry;
                break;
            }
            if (!target || entry.Stamp < target->Stamp) target = &entry;
        }
        target->Key = key;
        target->Stamp = ++FClock;
        return target->Value;
    }

private:
    struct TEntry {
        std::uint64_t Key = 0;
        std::uint64_t Stamp = 0;  // when last written: the smallest in a set goes first
        TValue Value{};
    };

    static std::size_t SetOf(std::uint64_t key) {
        return static_cast<std::size_t>(key % (kEntries / kWays)) * kWays;
    }

    std::unique_ptr<std::array<TEntry, kEntries>> FEntries;
    std::uint64_t FClock = 0;
};

}  // namespace varnel
