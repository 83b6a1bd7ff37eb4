#pragma once

#include "model/AppModel.h"

// Members of the model that belong to workspaces built after the shell (file
// repair, drive recovery, network check). The shell calls them where the model
// has them, and offers the control that starts them only then; until a workspace
// lands, its controls stay hidden or disabled.
//
// For a member m: ModelOffers::m<> is true when AppModel has m(), and
// ModelOffers::call_m(model) calls it (nothing when it is absent).
#define SORVANE_MODEL_OFFER(member)                                                                                    \
    template <typename Model = AppModel>                                                                               \
    constexpr bool member = requires(Model& model) { model.member(); };                                                \
    template <typename Model = AppModel>                                                                               \
    void call_##member(Model& model)                                                                                   \
    {                                                                                                                  \
        if constexpr (member<Model>)                                                                                   \
            model.member();                                                                                            \
    }

namespace sorvane::ModelOffers {

SORVANE_MODEL_OFFER(chooseRepairFile)
SORVANE_MODEL_OFFER(cancelRepair)
SORVANE_MODEL_OFFER(refreshRecoveryVolumes)
SORVANE_MODEL_OFFER(runFullNetworkCheck)

} // namespace sorvane::ModelOffers

#undef SORVANE_MODEL_OFFER
