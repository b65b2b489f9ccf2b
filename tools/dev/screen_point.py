#!/usr/bin/env python3
"""Where a world point lands on the screen of the game scene's camera, for writing input
scripts: screen_point.py X Y Z [--camera X Y Z PITCH] [--fov F] [--screen WxH]"""
import argparse
import math

p = argparse.ArgumentParser()
p.add_argument("x", type=float)
p.add_argument("y", type=float)
p.add_argument("z", type=float)
p.add_argument("--camera", type=float, nargs=4, default=[0, 7, -11, 28])
p.add_argument("--fov", type=float, default=55)
p.add_argument("--screen", default="1080x2340")
a = p.parse_args()
w, h = (float(v) for v in a.screen.split("x"))
cx, cy, cz, pitch = a.camera
# Camera pitched down by `pitch` degrees about x: forward = (0, -sin, cos), up = (0, cos, sin).
s, c = math.sin(math.radians(pitch)), math.cos(math.radians(pitch))
dx, dy, dz = a.x - cx, a.y - cy, a.z - cz
lx = dx
ly = dy * c + dz * s
lz = -dy * s + dz * c
t = math.tan(math.radians(a.fov) / 2)
sx = (lx / (lz * t * (w / h)) + 1) / 2 * w
sy = (ly / (lz * t) + 1) / 2 * h
print(f"{sx:.0f} {sy:.0f}  (depth {lz:.2f})")
