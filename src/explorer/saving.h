#pragma once
// The explorer's files: the kind a name's extension picks, filled by the
// outputs library as psicloud-export fills it, so that the same state and
// options give the same bytes in either program; a failed or cancelled save
// leaves the old file as it was and no new one.
//
// Threads: pure functions of their arguments; the explorer calls them on a
// worker thread.

#include "explorer/scene.h"

#include <functional>
#include <string>
#include <vector>

namespace explorer {

// What can be saved, by the file name's extension.
enum class FileKind { picture, cube, table, mesh, gif, unknown };
FileKind file_kind(const std::string& path);

// The extensions each kind takes, lower case: png jpg jpeg tif tiff pdf svg;
// cube; csv; obj ply stl glb gltf; gif.
std::vector<std::string> picture_extensions();

// The files a save of `path` writes: one, or two for the cube file of a
// complex state (NAME_re.cube and NAME_im.cube, as psicloud-export names them).
std::vector<std::string> files_of(const std::string& path, const Sampled& s);

// Asked every so often during a long save; false cancels it.
using Proceed = std::function<bool(int done, int total)>;

// The animation GIF of the File menu: 36 frames over the state's period
// (views::animation_period), as psicloud-export's --animate 36 draws it at
// 100 dpi.
inline constexpr int animation_frames = 36;

// Writes the file(s) of `path` for state `s` drawn as `r` asks (a picture
// at `dpi`, drawn afresh at the figure's own size as psicloud-export draws
// it, with the camera of `r`), and puts
// them in place only when all are complete. A GIF is the turntable, or with
// `animate` > 0 the state moving through one period in that many frames
// from the time shown. Empty when done; "cancelled"
// when `proceed` said stop; else why not, in one line naming the file. Every
// failure keeps the old files as they were.
std::string save(const std::string& path, const Sampled& s, const Request& r, double dpi,
                 const Proceed& proceed = {}, int animate = 0);

inline constexpr const char* cancelled = "cancelled";

} // namespace explorer
