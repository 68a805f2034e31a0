#!/usr/bin/env python3
"""Independent evaluators for the colour conversions and the sampled-function interpolation.

Writes the expected values the render tests compare against, to the last bit:
  cmyk_rgb.txt    c m y k -> R G B (16.16) through the sixteen-corner CMYK table
  lab_rgb.txt     L a b -> R G B (16.16) for Lab with a D65 white point
  sampled_2d.txt  x0 x1 -> y0 y1 for the 2-in, 2-out sampled function SAMPLED_2D below
Inputs are random with a fixed seed. Run from anywhere: python3 make_color_oracles.py
"""
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

# R, G, B for each corner; a corner lists for c, m, y, k whether the factor is the
# value (1) or its complement (0).
CMYK_CORNERS = [
    ((0, 0, 0, 0), (1, 1, 1)),
    ((0, 0, 1, 0), (1, 0.949, 0)),
    ((0, 1, 0, 0), (0.9255, 0, 0.549)),
    ((0, 1, 1, 0), (0.9294, 0.1098, 0.1412)),
    ((1, 0, 0, 0), (0, 0.6784, 0.9373)),
    ((1, 0, 1, 0), (0, 0.651, 0.3137)),
    ((1, 1, 0, 0), (0.1804, 0.1922, 0.5725)),
    ((1, 1, 1, 0), (0.2118, 0.2119, 0.2235)),
    ((0, 0, 0, 1), (0.1373, 0.1216, 0.1255)),
    ((0, 0, 1, 1), (0.1098, 0.102, 0)),
    ((0, 1, 0, 1), (0.1412, 0, 0)),
    ((0, 1, 1, 1), (0.1333, 0, 0)),
    ((1, 0, 0, 1), (0, 0.0588, 0.1412)),
    ((1, 0, 1, 1), (0, 0.0745, 0)),
    ((1, 1, 0, 1), (0, 0, 0.0078)),
    ((1, 1, 1, 1), (0, 0, 0)),
]


def to_fixed(x):
    v = x * 65536.0
    if v != v:
        return 0
    return max(-2**31, min(2**31 - 1, int(v)))  # int() truncates toward zero


def clamp_fixed(v):
    return 0 if v < 0 else 65536 if v > 65536 else v


def clamp_unit(x):
    return 1.0 if x > 1 else x if x >= 0 else 0.0


def cmyk_to_rgb(fixed):
    values = [v / 65536.0 for v in fixed]
    factors = [(1 - v, v) for v in values]
    sums = [0.0, 0.0, 0.0]
    for choice, rgb in CMYK_CORNERS:
        w = factors[0][choice[0]] * factors[1][choice[1]] * factors[2][choice[2]] * factors[3][choice[3]]
        for i in range(3):
            sums[i] += w * rgb[i]
    return [clamp_fixed(to_fixed(s)) for s in sums]


XYZ_TO_RGB = [(3.240449, -1.537136, -0.498531),
              (-0.969265, 1.876011, 0.041556),
              (0.055643, -0.204026, 1.057229)]
D65 = (0.9505, 1.0, 1.089)


def lab_to_rgb(fixed):
    l, a, b = (v / 65536.0 for v in fixed)
    t = (l + 16) / 116

    def f(s):
        return s * s * s if s >= 6.0 / 29.0 else (108.0 / 841.0) * (s - 4.0 / 29.0)

    xyz = (D65[0] * f(t + a / 500), D65[1] * f(t), D65[2] * f(t - b / 200))
    out = []
    for row in XYZ_TO_RGB:
        k = 1 / (row[0] * D65[0] + row[1] * D65[1] + row[2] * D65[2])
        linear = k * (row[0] * xyz[0] + row[1] * xyz[1] + row[2] * xyz[2])
        out.append(to_fixed(math.sqrt(clamp_unit(linear))))
    return out


# Size [3 4], 8 bits, Domain [0 1 0 1], Range [0 1 -1 1], default Encode and Decode.
SAMPLED_2D_SIZE = (3, 4)
SAMPLED_2D_BYTES = [0, 255, 10, 200, 30, 60, 90, 120, 150, 180, 210, 240,
                    17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204]
SAMPLED_2D_RANGE = ((0.0, 1.0), (-1.0, 1.0))


def sampled_2d(x):
    samples = [b * (1.0 / (2**8 - 1)) for b in SAMPLED_2D_BYTES]
    n = 2
    strides = (n, n * SAMPLED_2D_SIZE[0])
    lower, upper, frac = [], [], []
    for k in range(2):
        scale = (SAMPLED_2D_SIZE[k] - 1 - 0.0) / (1.0 - 0.0)
        e = (x[k] - 0.0) * scale + 0.0
        e = max(0.0, min(SAMPLED_2D_SIZE[k] - 1.0, e))
        i0 = math.floor(e)
        lower.append(i0)
        upper.append(i0 + 1 if i0 + 1 < SAMPLED_2D_SIZE[k] else i0)
        frac.append(e - i0)
    out = []
    for j in range(n):
        corners = []
        for c in range(4):
            at = j + sum((upper[k] if (c >> k) & 1 else lower[k]) * strides[k] for k in range(2))
            corners.append(samples[at])
        for k in range(2):  # input 0 first
            corners = [(1 - frac[k]) * corners[2 * t] + frac[k] * corners[2 * t + 1]
                       for t in range(len(corners) // 2)]
        lo, hi = SAMPLED_2D_RANGE[j]
        y = lo + corners[0] * (hi - lo)
        out.append(min(max(y, lo), hi))
    return out


def main():
    rnd = random.Random(20)
    with open(os.path.join(HERE, "cmyk_rgb.txt"), "w") as f:
        cases = [[0, 0, 0, 0], [65536] * 4, [65536, 0, 0, 0], [0, 0, 0, 65536]]
        cases += [[rnd.randint(0, 65536) for _ in range(4)] for _ in range(300)]
        # A few components out of range: the interpolation does not clamp its inputs.
        cases += [[rnd.randint(-20000, 90000) for _ in range(4)] for _ in range(20)]
        for cmyk in cases:
            f.write(" ".join(map(str, cmyk + cmyk_to_rgb(cmyk))) + "\n")
    with open(os.path.join(HERE, "lab_rgb.txt"), "w") as f:
        cases = [[0, 0, 0], [100 * 65536, 0, 0], [50 * 65536, 20 * 65536, -30 * 65536]]
        cases += [[rnd.randint(0, 100 * 65536), rnd.randint(-100 * 65536, 100 * 65536),
                   rnd.randint(-100 * 65536, 100 * 65536)] for _ in range(100)]
        for lab in cases:
            f.write(" ".join(map(str, lab + lab_to_rgb(lab))) + "\n")
    with open(os.path.join(HERE, "sampled_2d.txt"), "w") as f:
        cases = [[0.0, 0.0], [1.0, 1.0], [0.5, 0.5], [-0.5, 2.0]]
        cases += [[rnd.uniform(-0.1, 1.1), rnd.uniform(-0.1, 1.1)] for _ in range(200)]
        for x in cases:
            f.write(" ".join(repr(v) for v in x + sampled_2d(x)) + "\n")


if __name__ == "__main__":
    main()
