// The fuzzy matcher's settings (FuzzyClass). Nothing in the suite matches text
// with it, so it keeps its options and no more.
//
// Options: 1 case-insensitive matching, 2 word-only matching; each holds a BYTE,
// 0 (off) after construction, Init and Kill. Setting any other option is reported
// through the message sink at the Notify level and keeps nothing; reading one
// gives 0. One instance may be shared by all threads.
#pragma once

#include <array>
#include <atomic>

#include "platform/runtime/types.h"

namespace app {

inline constexpr int kMsgFuzzyNoSuchOption = 611;

class FuzzyClass {
public:
    FuzzyClass();
    virtual ~FuzzyClass();
    FuzzyClass(const FuzzyClass&) = delete;
    FuzzyClass& operator=(const FuzzyClass&) = delete;

    void Init();
    void SetOption(rt::BYTE option, rt::BYTE value);
    void Kill();
    rt::BYTE Option(rt::BYTE option) const;

private:
    void reset();
    std::array<std::atomic<rt::BYTE>, 2> options_;  // options 1 and 2
};

}  // namespace app
