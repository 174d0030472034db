#include "browser/PictureOps.h"

#include "core/PictureDatabase.h"
#include "core/PictureList.h"

namespace kv {

PictureOpResult PictureOps::CheckAll() { return {}; }
PictureOpResult PictureOps::UncheckAll() { return {}; }
PictureOpResult PictureOps::InvertChecks() { return {}; }
PictureOpResult PictureOps::RateChecked() { return {}; }
PictureOpResult PictureOps::DeleteChecked() { return {}; }
PictureOpResult PictureOps::MoveChecked() { return {}; }
PictureOpResult PictureOps::CopyChecked() { return {}; }
PictureOpResult PictureOps::CheckRange(int32_t, int32_t, int) { return {}; }
PictureOpResult PictureOps::RateRange(char, int32_t, int32_t) { return {}; }
int PictureOps::DropTaskPictures(int) { return 0; }
std::string PictureOps::StartFolder() { return {}; }

RemovedRowPlan PlanRemovedRow(PageCounters&, const CPictureList&, int32_t, int, bool) { return {}; }

} // namespace kv
