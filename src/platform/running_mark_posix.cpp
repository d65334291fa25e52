#include "platform/running_mark.h"

namespace karvelo {

// No installer replaces the program's files here while it runs.
RunningMark::RunningMark() = default;
RunningMark::~RunningMark() = default;

}  // namespace karvelo
