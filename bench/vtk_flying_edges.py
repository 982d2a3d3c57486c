#!/usr/bin/python3
"""Times VTK's Flying Edges on the marching_cubes benchmark's volumes.

For measuring only: a reference point for bench_isosurface.cpp, never a
dependency of the program. Needs python3-vtk9 alone: the volume is computed
by VTK itself, so that nothing else need be installed. Run it on one thread:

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

import vtk


def orbital_3dz2(n):
    """The image of N points a side with the orbital's values as its scalars.

    Our layout has z fastest; VTK's has x fastest. The orbital's z axis is
    therefore VTK's x here, so that the values lie in memory in our order: a
    relabelling of axes that changes neither the work nor the number of
    triangles.
    """
    r_steps = (n - 1) // 2
    div = 30.0 / r_steps
    grid = vtk.vtkImageData()
    grid.SetDimensions(n, n, n)
    grid.SetSpacing(div, div, div)
    grid.SetOrigin(-r_steps * div, -r_steps * div, -r_steps * div)
    # The formula evaluated at every point's coordinates, in doubles.
    formula = vtk.vtkArrayCalculator()
    formula.SetInputData(grid)
    formula.SetAttributeTypeToPointData()
    for name, axis in (("x", 0), ("y", 1), ("z", 2)):
        formula.AddCoordinateScalarVariable(name, axis)
    formula.SetFunction("(3*x*x - (x*x + y*y + z*z)) * exp(-sqrt(x*x + y*y + z*z) / 3)")
    formula.SetResultArrayName("psi")
    formula.SetResultArrayType(vtk.VTK_DOUBLE)
    formula.Update()
    values = formula.GetOutput()
    values.GetPointData().SetActiveScalars("psi")
    # Scaled to a largest value of 100, as the sampler scales the table.
    scale = vtk.vtkImageShiftScale()
    scale.SetInputData(values)
    scale.SetShift(0.0)
    scale.SetScale(100.0 / values.GetPointData().GetScalars().GetRange()[1])
    scale.SetOutputScalarTypeToDouble()
    scale.Update()
    image = vtk.vtkImageData()
    image.DeepCopy(scale.GetOutput())
    return image


def main():
    sizes = [int(s) for s in sys.argv[1:]] or [101, 201, 301]
    repetitions = int(os.environ.get("REPS", "7"))
    print("threads:", vtk.vtkSMPTools.GetEstimatedNumberOfThreads(), "backend:",
          vtk.vtkSMPTools.GetBackend())
    for n in sizes:
        image = orbital_3dz2(n)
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
