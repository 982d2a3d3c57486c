#pragma once
// Pictures of tens of megabytes (a 400 dpi figure, the marks of a 3D view at
// that size) in memory of 2 MB pages (core/big_vector.h): each 4 kB page
// first touched costs a fault, several microseconds on a virtual machine,
// and the faults of a fresh 400 dpi picture took longer than filling it.

#include <QImage>
#include <QSize>

namespace plot {

// An image of `size` and `format` (a format of 32 bits a pixel), its lines
// packed; behaves as any QImage. Null when the memory cannot be had.
QImage big_image(QSize size, QImage::Format format);

} // namespace plot
