#!/usr/bin/env python3
"""Reads a zelk dot plot with a real XML parser (ill-formed XML fails) and
prints what the end-to-end tests check:

    frame LEFT TOP WIDTH HEIGHT
    f X0 Y0 X1 Y1      one line per mark, f forward or r reverse, in
    r X0 Y0 X1 Y1      document order, in picture pixels; a run of dots
                       ("Mx yhN") gives one line per dot, X0 = X1, Y0 = Y1
"""
import re
import sys
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"
MARK = re.compile(r"M(\d+) (\d+)(?:L(\d+) (\d+)|h(\d+))")


def main(path):
    root = ElementTree.parse(path).getroot()
    if root.tag != SVG + "svg":
        sys.exit("%s: the root element is %s, not svg" % (path, root.tag))
    frames = [r for r in root.iter(SVG + "rect") if r.get("class") == "frame"]
    if len(frames) != 1:
        sys.exit("%s: %d frames" % (path, len(frames)))
    f = frames[0]
    print("frame", f.get("x"), f.get("y"), f.get("width"), f.get("height"))
    for path_element in root.iter(SVG + "path"):
        strand = path_element.get("class")
        if strand not in ("forward", "reverse"):
            continue
        d = path_element.get("d")
        if not re.fullmatch(r"(%s)+" % MARK.pattern, d):
            sys.exit("%s: a %s path is not a list of marks" % (path, strand))
        for m in MARK.finditer(d):
            x, y, x1, y1, run = m.groups()
            if run is None:
                print(strand[0], x, y, x1, y1)
                continue
            for k in range(int(run) + 1):
                print(strand[0], int(x) + k, y, int(x) + k, y)


if __name__ == "__main__":
    main(sys.argv[1])
