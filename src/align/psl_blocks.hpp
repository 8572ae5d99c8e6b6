// The PSL block columns of an MA.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/parameters.hpp"
#include "postproc/ma.hpp"

namespace zelk {

// selector 4: block count; 3: block sizes; 1: query starts; 2: second starts.
void psl_blocks_MA(const Parameters& gp, std::FILE* out, const std::uint8_t* first,
                   const std::uint8_t* second, int offset, const MA& ma, int selector);

}  // namespace zelk
