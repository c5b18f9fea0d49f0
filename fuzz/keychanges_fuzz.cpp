// LIBS: vw_verify
// The key changes the store keeps are read back for every upload of a level:
// a damaged value is refused, never read past its end, and what is read is
// a list the copy rule can align (keys the ship reads, ticks rising) that
// encodes to the very bytes it came from.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "copyodds.h"
#include "keychanges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1 << 12)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    KeyChanges k;
    if (!KeyChanges::decode(bytes, k)) {
        if (k.size() != 0) std::abort();
        return 0;
    }
    for (int i = 1; i < k.size(); ++i)
        if (k.list()[static_cast<size_t>(i)].tick <= k.list()[static_cast<size_t>(i) - 1].tick) std::abort();
    if (k.encode() != bytes) std::abort();
    // Aligned with itself, the evidence stays within its own bound.
    const LevelRates& rates = LevelRates::everyLevel();
    const CopyOdds::Judgement j = CopyOdds::judge(k, k, rates);
    if (!(j.evidence >= 0) || j.evidence > CopyOdds::mostEvidence(k.size(), k.size(), rates) + 1e-9) std::abort();
    return 0;
}
