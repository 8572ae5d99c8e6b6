/*
 * Gives each new record a mask keeping seeds off ambiguous letters.
 */
#include "core/parameters.hpp"

#include "core/nucleotide_code.hpp"

namespace zelk {

Parameters::Parameters() : code_masked(code_masked_default) {}

}  // namespace zelk
