// The table of the composite effects, entries 151 to 294.
#include "effects/TransitionComposite.h"

namespace {

// NOT YET DONE: the composite rows are still to be transcribed. Until then
// every composite is the cut drawn in both halves (effect 0 left and right,
// all frames), which behaves as the plain cut.
constexpr TransitionCompositeRow kNotYetDone{0, TRANSITION_HALF_LEFT, 0, TRANSITION_HALF_RIGHT,
                                             TransitionRange::All};

} // namespace

const TransitionCompositeRow g_transitionComposites[TRANSITION_COMPOSITE_COUNT] = {
#define KV_NOT_YET_DONE_8 kNotYetDone, kNotYetDone, kNotYetDone, kNotYetDone, \
                          kNotYetDone, kNotYetDone, kNotYetDone, kNotYetDone
    KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8,
    KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8,
    KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8,
    KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8, KV_NOT_YET_DONE_8,
#undef KV_NOT_YET_DONE_8
};
