// Entry points of the Engine V1 kernels. Each halftones the call recorded in V1Work
// (source and destination rows, stride, phase, count, start column, rows, line).
#pragma once

#include <cstdint>

#include "engine_v1/v1_work.h"

namespace dotgen {

using V1Kernel = int32_t (*)(V1Work& work);

// Two bits per pixel, for 5, 8 and 9 channels.
int32_t Kernel2(V1Work& work);

// One bit per pixel, for 5, 8 and 9 channels.
int32_t Mode1Kernel5(V1Work& work);
int32_t Mode1Kernel8(V1Work& work);
int32_t Mode1Kernel9(V1Work& work);

}  // namespace dotgen
