#include "T2Effects.h"

#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

namespace {

// The effect class of each type id, in id order: the one list both queries below read.
using T2EffectTypes =
    std::tuple<T2LooperX, T2Looper, QxGrainChild, T2Ring, T2Vinyl, T2SpectralDelay, T2Tonalizer, T2Overdrive,
               T2Filter, T2Phaser, T2Flanger, T2Delay, QxReverb3LO, T2Level>;
static_assert(std::tuple_size_v<T2EffectTypes> == kT2NumEffectTypes);

// Calls f with the type identity of the class type id `type` builds; nothing for any other id.
template <class F, size_t... I> void withEffectType(int type, F&& f, std::index_sequence<I...>) {
    (void)((type == static_cast<int>(I) &&
            (f(std::type_identity<std::tuple_element_t<I, T2EffectTypes>>{}), true)) ||
           ...);
}
template <class F> void withEffectType(int type, F&& f) {
    withEffectType(type, f, std::make_index_sequence<kT2NumEffectTypes>{});
}

} // namespace

QxEffect* t2CreateEffect(int type, QxSystemInfo& info) {
    QxEffect* effect = nullptr;
    withEffectType(type, [&]<class E>(std::type_identity<E>) { effect = new E(type, info); });
    return effect;
}

int32_t t2EffectParameterCount(int type) {
    int32_t count = 0;
    withEffectType(type, [&]<class E>(std::type_identity<E>) { count = E::kNumParameters; });
    return count;
}
