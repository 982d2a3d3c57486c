#!/usr/bin/python3
"""Times VTK's Flying Edges on the marching_cubes benchmark's volumes.

For measuring only: a reference point for bench_isosurface.cpp, never a
dependency of the program. Needs python3-vtk9 and numpy. Run it on one thread:

    VTK_SMP_MAX_THREADS=1 /usr/bin/python3 bench/vtk_flying_edges.py [sizes...]

The volume is the 3d_z2 orbital built as in bench_isosurface.cpp (N points per
axis over a data range of 30, scaled to a largest value of 100), cut at +2,
with normals computed as our extraction does. Prints the median wall and CPU
times of several runs (the machine may be shared), and ns per output triangle.
"""
import os
import statistics
import sys
import time

import numpy as np
import vtk
from vtk.util import numpy_support


def orbital_3dz2(n):
    r_steps = float((n - 1) // 2)
    div = 30.0 / r_steps
    c = div * (np.arange(n, dtype=np.float64) - r_steps)
    x, y, z = np.meshgrid(c, c, c, indexing="ij")
    r2 = x * x + y * y + z * z
    v = (3 * z * z - r2) * np.exp(-np.sqrt(r2) / 3)
    v *= 100 / v.max()
    return v, div


def main():
    sizes = [int(s) for s in sys.argv[1:]] or [101, 201, 301]
    repetitions = int(os.environ.get("REPS", "7"))
    print("threads:", vtk.vtkSMPTools.GetEstimatedNumberOfThreads(), "backend:",
          vtk.vtkSMPTools.GetBackend())
    for n in sizes:
        v, div = orbital_3dz2(n)
        # Our layout has z fastest; VTK's has x fastest. The flat array is
        # handed over as it is, so VTK's x is our z: a relabelling of axes
        # that changes neither the work nor the number of triangles.
        image = vtk.vtkImageData()
        image.SetDimensions(n, n, n)
        image.SetSpacing(div, div, div)
        scalars = numpy_support.numpy_to_vtk(v.ravel(), deep=True)
        image.GetPointData().SetScalars(scalars)
        fe = vtk.vtkFlyingEdges3D()
        fe.SetInputData(image)
        fe.SetValue(0, 2.0)
        fe.ComputeNormalsOn()
        fe.ComputeScalarsOff()
        times, cpu = [], []
        for _ in range(repetitions):
            fe.Modified()
            t0, c0 = time.perf_counter(), time.process_time()
            fe.Update()
            times.append(time.perf_counter() - t0)
            cpu.append(time.process_time() - c0)
        triangles = fe.GetOutput().GetNumberOfCells()
        med = statistics.median(times)
        print(f"vtk_flying_edges/{n}: median {med * 1e3:.2f} ms over {repetitions}, "
              f"min {min(times) * 1e3:.2f} ms, cpu median {statistics.median(cpu) * 1e3:.2f} ms, "
              f"{triangles} triangles, {med * 1e9 / triangles:.1f} ns/triangle")


if __name__ == "__main__":
    main()
