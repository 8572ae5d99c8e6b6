// The dot plot of a run (--dotplot FILE.svg): an SVG picture of the
// alignments that the result output reports, the first file along x and the
// second along y, with the origin at the lower left, so that a forward
// alignment rises to the right and a reverse one falls. Forward and reverse
// alignments are drawn in blue and vermilion (Okabe-Ito colours, distinct
// for colour-blind readers), optionally shaded by identity; the chunk
// boundaries are grey lines, each chunk's span is marked along its axis and
// labelled with its name. The picture has a fixed size; each axis fills its
// side of the frame, and the title states both scales. The marks are vector
// strokes, or one embedded bitmap when there are very many.
#pragma once

#include <cstdio>

#include "report/dotplot_picture.hpp"

namespace zelk {

// Writes the picture as one SVG document.
void write_dotplot_svg(std::FILE* out, const DotplotPicture& picture);

}  // namespace zelk
