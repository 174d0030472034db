// The table of the 311 effect entries.
#include <utility>

#include "effects/BasicEffects.h"
#include "effects/TransitionComposite.h"
#include "effects/TransitionEffect.h"
#include "effects/WaveEffects.h"

namespace {

// Each index gets its own instance, and the branch is chosen at compile time. Below 151 it is a
// basic routine; 151 to 294 runs composite row I - 151; above that it is a wave routine.
template <int I>
int TransitionEntry(kv::MemoryDC& work, const kv::MemoryDC& source, int left, int top, int right, int bottom,
                    int step, int percent)
{
    if constexpr (I < TRANSITION_FIRST_COMPOSITE)
        return TransitionBasicEffect(I, work, source, left, top, right, bottom, step, percent);
    else if constexpr (I <= TRANSITION_LAST_COMPOSITE)
        return TransitionComposite(g_transitionComposites[I - TRANSITION_FIRST_COMPOSITE], work, source, left,
                                   top, right, bottom, step, percent);
    else
        return TransitionWaveEffect(I, work, source, left, top, right, bottom, step, percent);
}

// Expands to one entry for each index from 0 to 310.
template <size_t... I>
constexpr std::array<TransitionEffectProc, TRANSITION_EFFECT_COUNT> MakeTable(std::index_sequence<I...>)
{
    std::array<TransitionEffectProc, TRANSITION_EFFECT_COUNT> table = {&TransitionEntry<int(I)>...};
    table[254] = table[253];  // 254 is the very same routine as 253
    return table;
}

} // namespace

// constinit builds the table at compile time, so it is ready before any dynamic initialisation
// runs.
constinit const std::array<TransitionEffectProc, TRANSITION_EFFECT_COUNT> g_transitionEffects =
    MakeTable(std::make_index_sequence<TRANSITION_EFFECT_COUNT>());
