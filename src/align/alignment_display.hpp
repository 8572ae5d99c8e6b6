// The alignment text of output mode 1: five-line blocks of 80 columns.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/parameters.hpp"
#include "postproc/ma.hpp"

namespace zelk {

// first: the query chunk as searched (reverse complement chunk for a reverse
// MA); second: the MA's chunk of the second file.
void display_MA(const Parameters& gp, std::FILE* out, const std::uint8_t* first,
                const std::uint8_t* second, const MA& ma);

}  // namespace zelk
