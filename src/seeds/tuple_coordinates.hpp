// The coordinates of a tuple in a tuple list, with D the feature's
// diag_offset (0 once the tuple belongs to an MA): the letters
// [ostart, oend) of the other chunk face [qstart, qend) of the query chunk.
#pragma once

#include "core/tuple.hpp"

namespace zelk {

inline int tuple_oend(const tuple& t) { return t.end; }
inline int tuple_ostart(const tuple& t) { return t.end - t.size; }
inline int tuple_qend(const tuple& t, int D) { return D + t.end - t.diag; }
inline int tuple_qstart(const tuple& t, int D) { return D + t.end - t.diag - t.size; }

}  // namespace zelk
