// Writes the meshes of several volumes, one raw file each, to the directory
// given as argument. Not a test: a check kept for changes that must leave every
// mesh bit for bit the same (vertices, triangles in order, normals). Run it
// before and after such a change and compare the two directories:
//   build/tests/isosurface/isosurface_mesh_dump /tmp/before
//   ... change, rebuild ...
//   build/tests/isosurface/isosurface_mesh_dump /tmp/after && diff -r /tmp/before /tmp/after
// The volumes cover the orbitals 3d_z2 (the benchmark's, at several sizes),
// 4f_xyz and 1s, random fields, small integers where many values equal the level
// exactly, and flat patches where the gradient vanishes.
#include "isosurface/marching_cubes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
using Dims = std::array<std::size_t, 3>;
static void dump(const std::string& dir, const std::string& name, const std::vector<double>& v,
                 Dims d, double level, std::array<double, 3> h) {
    iso::Mesh m = iso::marching_cubes(v.data(), d, level, h);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) {
        std::perror(name.c_str());
        std::exit(1);
    }
    std::size_t n[3] = {m.vertices.size(), m.triangles.size(), m.normals.size()};
    std::fwrite(n, sizeof n, 1, f);
    std::fwrite(m.vertices.data(), sizeof m.vertices[0], m.vertices.size(), f);
    std::fwrite(m.triangles.data(), sizeof m.triangles[0], m.triangles.size(), f);
    std::fwrite(m.normals.data(), sizeof m.normals[0], m.normals.size(), f);
    std::fclose(f);
    std::printf("%s: %zu vertices %zu triangles\n", name.c_str(), n[0], n[1]);
}
template <class F> static std::vector<double> field(std::size_t n, F f) {
    const auto r = double((n - 1) / 2);
    const double div = 30.0 / r;
    std::vector<double> v(n * n * n);
    std::size_t q = 0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k)
                v[q++] = f(div * (double(i) - r), div * (double(j) - r), div * (double(k) - r));
    const double top = *std::max_element(v.begin(), v.end());
    for (double& x : v)
        x *= 100 / top;
    return v;
}
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    for (std::size_t n : {101, 201, 301, 52}) {
        auto v = field(n, [](double x, double y, double z) {
            const double r2 = x * x + y * y + z * z;
            return (3 * z * z - r2) * std::exp(-std::sqrt(r2) / 3);
        });
        const double div = 30.0 / double((n - 1) / 2);
        for (double level : {2.0, -2.0, 20.0, 99.0})
            dump(dir, "3dz2_" + std::to_string(n) + "_" + std::to_string(level), v, {n, n, n},
                 level, {div, div, div});
    }
    for (std::size_t n : {101, 151}) {
        auto v = field(n, [](double x, double y, double z) {
            return x * y * z * std::exp(-std::sqrt(x * x + y * y + z * z) / 4);
        });
        const double div = 30.0 / double((n - 1) / 2);
        for (double level : {2.0, -5.0})
            dump(dir, "4fxyz_" + std::to_string(n) + std::to_string(level), v, {n, n, n}, level,
                 {div, div, div});
        auto s = field(n, [](double x, double y, double z) {
            return std::exp(-std::sqrt(x * x + y * y + z * z));
        });
        for (double level : {2.0, 0.01, 100.0})
            dump(dir, "1s_" + std::to_string(n) + std::to_string(level), s, {n, n, n}, level,
                 {div, div, div});
    }
    std::mt19937_64 rng(7);
    for (Dims d :
         {Dims{30, 40, 50}, Dims{2, 2, 2}, Dims{17, 3, 9}, Dims{9, 33, 2}, Dims{64, 64, 64}}) {
        std::vector<double> v(d[0] * d[1] * d[2]);
        for (double& x : v)
            x = double(rng() % 1000) / 1000.0;
        for (double level : {0.5, 0.02, 0.97, 0.0, 0.999})
            dump(dir,
                 "rand_" + std::to_string(d[0]) + "_" + std::to_string(d[1]) + "_" +
                     std::to_string(d[2]) + "_" + std::to_string(level),
                 v, d, level, {0.5, 1.0, 2.0});
        // Values exactly at the level: small integers.
        std::vector<double> w(v.size());
        for (double& x : w)
            x = double(rng() % 3);
        for (double level : {0.0, 1.0, 2.0})
            dump(dir,
                 "int_" + std::to_string(d[0]) + "_" + std::to_string(d[1]) + "_" +
                     std::to_string(d[2]) + "_" + std::to_string(level),
                 w, d, level, {1.0, 1.0, 1.0});
        // Large flat patches at the level (zero gradients, edge normals).
        std::vector<double> p(v.size());
        std::size_t q = 0;
        for (std::size_t i = 0; i < d[0]; ++i)
            for (std::size_t j = 0; j < d[1]; ++j)
                for (std::size_t k = 0; k < d[2]; ++k)
                    p[q++] = (i + j < 6 || k % 7 == 3) ? 1.0 : (rng() % 5 == 0 ? 0.0 : 1.0);
        dump(dir,
             "flat_" + std::to_string(d[0]) + "_" + std::to_string(d[1]) + "_" +
                 std::to_string(d[2]),
             p, d, 1.0, {1.0, 1.0, 1.0});
    }
}
