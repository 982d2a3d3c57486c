#pragma once
// The kinds of output file both programs write, and their names: which
// extensions each kind takes, the two files of a complex state's cube, the
// frames of a pattern and the turn of a turntable. What is here needs
// neither Qt nor any encoder, so that psicloud-export's option reader (and
// its fuzzer) reads names through it without a QGuiApplication.
//
// Threads: pure functions of their arguments.

#include <string>
#include <string_view>
#include <vector>

namespace outputs {

// What a file holds. A kind is one function of outputs/fill.h.
enum class Kind {
    picture,         // a view (or the radial distribution) as .png .jpg .tif .pdf .svg
    cube,            // the wave function on the grid (a complex state: one part a file)
    table,           // the sample table as CSV
    radial_csv,      // the radial curve as CSV
    mesh,            // the surfaces as .obj .ply .stl .glb
    turntable_gif,   // the 3D view turning once, one looping GIF
    turntable_frame, // one frame of that turn, as a picture
    animation_gif,   // the state moving through its period, one looping GIF
    animation_frame, // one frame of that motion, as a picture
};

// The extensions of a picture, lower case: png jpg jpeg tif tiff pdf svg.
const std::vector<std::string>& picture_extensions();
bool is_picture_extension(std::string_view lower_extension);

// The two files of a complex state's cube: the real part and the imaginary
// part, "_re" and "_im" put before the extension (psi.cube: psi_re.cube and
// psi_im.cube). The extension is what follows the last dot of the file's
// own name, unless that dot begins the name (.cube is a hidden file
// without one).
std::vector<std::string> complex_cube_names(const std::string& path);

// A turn of the 3D view: the azimuth of frame k of `frames`, starting at
// `start` degrees and going once around: start + 360 k / frames.
double turntable_azimuth(double start, int k, int frames);

// Empty when `pattern` holds exactly one frame number ("%d", "%03d", "%4d")
// and otherwise only plain text and "%%"; else why not, in one line. The
// pattern is read here, never handed to printf.
std::string frame_pattern_problem(std::string_view pattern);

// The name of frame k (counted from 0) under a pattern without problems.
std::string frame_name(std::string_view pattern, int k);

} // namespace outputs
