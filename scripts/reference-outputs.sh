#!/usr/bin/env bash
# Writes a fixed set of psicloud-export outputs into a folder, so that a
# change that must not alter any picture or file can be checked: make the set
# before the change, again after it, and compare the two folders with
# scripts/compare-outputs.sh.
#   scripts/reference-outputs.sh build/psicloud-export /tmp/before
set -euo pipefail
exe=${1:?psicloud-export}
out=${2:?output folder}
mkdir -p "$out"
for orbital in 1s 2p_z 3d_z2 4d_z2 4f_xyz; do
  for view in dot surface xy yz xz; do
    "$exe" --orbital "$orbital" --resolution 30 --view "$view" --dpi 100 "$out/$orbital-$view.png"
  done
  "$exe" --orbital "$orbital" --resolution 30 --view surface --grid on --elevation 10 --azimuth 200 \
    --dpi 100 "$out/$orbital-turned.png"
done
"$exe" --orbital 3d_z2 "$out/3d_z2-400dpi.png"
"$exe" --orbital 3d_z2 --view xy "$out/3d_z2-xy-400dpi.png"
"$exe" --orbital 2p_x --resolution 20 --view surface --dpi 80 "$out/2p_x.jpg"
"$exe" --orbital 2p_x --resolution 20 --view xz --dpi 80 "$out/2p_x.tif"
"$exe" --orbital 2p_x --resolution 20 --view yz --dpi 80 "$out/2p_x.svg"
"$exe" --orbital 2p_x --resolution 20 --view xy --dpi 80 "$out/2p_x.pdf"
"$exe" --orbital 3d_z2 --view surface --grid off --axis off --title off --opacity 50 --dpi 300 --size 256 \
  "$out/icon.png"
"$exe" --orbital 4f_xyz --resolution 12 --table "$out/4f_xyz.csv" --mesh "$out/4f_xyz.ply"
"$exe" --orbital 3d_z2 --resolution 12 --mesh "$out/3d_z2.obj"
"$exe" --orbital 2p_z --resolution 12 --mesh "$out/2p_z.stl"
"$exe" --orbital 2p_z --resolution 6 --cube "$out/2p_z.cube"
"$exe" --orbital 3d_z2 --resolution 12 --mesh "$out/3d_z2.glb"
"$exe" --orbital 2p_z --resolution 12 --open-mesh --mesh "$out/2p_z-open.obj"
"$exe" --orbital 2p_z --resolution 15 --view surface --turntable 4 "$out/2p_z-turn.gif"
"$exe" --orbital 3d_z2 --resolution 15 --view dot --dpi 50 --turntable 3 "$out/3d_z2-turn%d.png"
"$exe" --orbital 4f_xyz --view radial --dpi 100 --radial-csv "$out/4f_xyz-radial.csv" "$out/4f_xyz-radial.png"
"$exe" --nlm 5,4,-2 --resolution 20 --view surface --dpi 100 "$out/nlm-5-4-m2.png" 2>/dev/null
"$exe" --nlm 3,1,1 --resolution 12 --cube "$out/nlm-3-1-1.cube"
"$exe" --orbital 2p_z --resolution 20 --enclose 90 --view surface --dpi 100 --mesh "$out/2p_z-enclose.ply" \
  "$out/2p_z-enclose.png" 2>/dev/null
"$exe" --orbital 3d_z2 --resolution 30 --view yz --data-range 0.75 --grid on --dpi 100 "$out/3d_z2-yz-0.75.png"
"$exe" --orbital 3d_z2 --resolution 10 --view dot --data-range 1e-320 --grid on --dpi 100 "$out/3d_z2-tiny.png"
# The states beyond the 30: a complex state's cube pair and mesh, a
# superposition's picture at a time, an animation as a GIF and as frames, a
# hybrid, an ion.
"$exe" --state '(0.6+0.8i)*|2,1,1>' --resolution 6 --cube "$out/complex.cube" --table "$out/complex.csv" \
  --mesh "$out/complex.ply"
"$exe" --state '0.6 1s + 0.8 2p_z' --time 7 --resolution 20 --view xz --dpi 100 "$out/moving-xz.png"
"$exe" --state '0.6 1s + 0.8 2p_z' --time 7 --resolution 20 --view surface --dpi 100 "$out/moving-surface.png"
"$exe" --state '0.6 1s + 0.8 2p_z' --resolution 12 --range 10 --animate 4 "$out/moving.gif"
"$exe" --state '0.7@90*2p_x + 0.7 3d_xy' --resolution 12 --range 10 --view xy --dpi 50 --animate 3 \
  "$out/moving-xy%d.png"
"$exe" --hybrid sp3:2 --resolution 20 --view surface --dpi 100 --mesh "$out/sp3-2.obj" "$out/sp3-2.png"
"$exe" --orbital 3d_z2 --charge 3 --resolution 20 --range 10 --view yz --dpi 100 --cube "$out/3d_z2-Z3.cube" \
  "$out/3d_z2-Z3.png"
"$exe" --state '|3,2,1>' --resolution 15 --view dot --dpi 50 --turntable 3 "$out/complex-turn.gif"
