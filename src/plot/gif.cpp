#include "plot/gif.h"

#include <QImage>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <gif_lib.h>
#include <memory>

namespace plot {

namespace {

// The colours of a frame reduced to at most 256 by median cut on the full
// 8 bits of each channel. A frame of up to 256 colours keeps them exactly.
// (giflib's own quantizer first drops each channel to 5 bits, which turns the
// smooth shading of a translucent lobe into visible bands of 8 levels.)
class MedianCut {
  public:
    // The distinct colours of `image` (RGB32) with their pixel counts.
    explicit MedianCut(const QImage& image) {
        const auto w = static_cast<std::size_t>(image.width());
        std::vector<std::uint32_t> all;
        all.reserve(w * static_cast<std::size_t>(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (std::size_t x = 0; x < w; ++x)
                all.push_back(line[x] & 0xffffffu);
        }
        std::sort(all.begin(), all.end());
        for (std::size_t i = 0; i < all.size();) {
            std::size_t j = i;
            while (j < all.size() && all[j] == all[i])
                ++j;
            colours_.push_back({all[i], static_cast<std::uint32_t>(j - i)});
            i = j;
        }
    }

    // Up to 256 palette colours; index_of() then gives each colour's entry.
    int make_palette(GifColorType* palette) {
        std::vector<Box> boxes{Box{0, colours_.size()}};
        measure(boxes[0]);
        // Split the box whose colours lie furthest from their mean (weighted by
        // their pixels) until there are 256, or nothing left to split.
        while (boxes.size() < 256) {
            std::size_t worst = boxes.size();
            for (std::size_t b = 0; b < boxes.size(); ++b)
                if (boxes[b].end - boxes[b].begin > 1 &&
                    (worst == boxes.size() || boxes[b].error > boxes[worst].error))
                    worst = b;
            if (worst == boxes.size() || boxes[worst].error <= 0) break;
            boxes.push_back(split(boxes[worst]));
        }
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            palette[b] = {boxes[b].mean[0], boxes[b].mean[1], boxes[b].mean[2]};
            for (std::size_t c = boxes[b].begin; c < boxes[b].end; ++c)
                colours_[c].entry = static_cast<GifByteType>(b);
        }
        std::sort(colours_.begin(), colours_.end(),
                  [](const Colour& a, const Colour& b) { return a.rgb < b.rgb; });
        return static_cast<int>(boxes.size());
    }

    GifByteType index_of(std::uint32_t rgb) const {
        const auto at =
            std::lower_bound(colours_.begin(), colours_.end(), rgb,
                             [](const Colour& c, std::uint32_t v) { return c.rgb < v; });
        return at->entry;
    }

  private:
    struct Colour {
        std::uint32_t rgb;
        std::uint32_t count;
        GifByteType entry = 0;
    };
    struct Box {
        std::size_t begin, end;
        GifByteType mean[3] = {};
        int widest = 0;   // the channel with the largest spread
        double error = 0; // the pixels' squared distance to the mean
    };

    static int channel(std::uint32_t rgb, int c) { return (rgb >> (16 - 8 * c)) & 0xff; }

    void measure(Box& box) const {
        double n = 0, sum[3] = {}, sq[3] = {};
        for (std::size_t i = box.begin; i < box.end; ++i)
            for (int c = 0; c < 3; ++c) {
                const double v = channel(colours_[i].rgb, c), k = colours_[i].count;
                sum[c] += k * v;
                sq[c] += k * v * v;
                if (c == 0) n += k;
            }
        box.error = 0;
        double widest = -1;
        for (int c = 0; c < 3; ++c) {
            const double mean = sum[c] / n, spread = std::max(0.0, sq[c] - n * mean * mean);
            box.mean[c] = static_cast<GifByteType>(std::lround(mean));
            box.error += spread;
            if (spread > widest) widest = spread, box.widest = c;
        }
    }

    // Halves `box` at the pixel-weighted median of its widest channel; `box`
    // keeps the lower half, the upper one is returned.
    Box split(Box& box) {
        const int c = box.widest;
        const auto first = colours_.begin() + static_cast<std::ptrdiff_t>(box.begin);
        const auto last = colours_.begin() + static_cast<std::ptrdiff_t>(box.end);
        std::sort(first, last, [c](const Colour& a, const Colour& b) {
            return channel(a.rgb, c) != channel(b.rgb, c) ? channel(a.rgb, c) < channel(b.rgb, c)
                                                          : a.rgb < b.rgb;
        });
        std::uint64_t total = 0, below = 0;
        for (auto it = first; it != last; ++it)
            total += it->count;
        std::size_t cut = box.begin + 1;
        for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
            below += colours_[i].count;
            cut = i + 1;
            if (2 * below >= total) break;
        }
        Box upper{cut, box.end};
        box.end = cut;
        measure(box);
        measure(upper);
        return upper;
    }

    std::vector<Colour> colours_;
};

// `image`'s pixels as indices into `palette`, which is filled (up to 256).
void reduce_colours(const QImage& image, std::vector<GifByteType>& indices, GifColorType* palette) {
    MedianCut cut(image);
    cut.make_palette(palette);
    const auto w = static_cast<std::size_t>(image.width());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        GifByteType* out = indices.data() + static_cast<std::size_t>(y) * w;
        std::uint32_t last = 0xffffffffu;
        GifByteType entry = 0;
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint32_t rgb = line[x] & 0xffffffu;
            if (rgb != last) entry = cut.index_of(last = rgb);
            out[x] = entry;
        }
    }
}

// A GIF being written into an output: the screen and the loop first, then
// one frame after another, each with a palette of its own.
class GifWriter {
  public:
    explicit GifWriter(core::OutputFile& out) : out_(out) {
        int error = 0;
        gif_.reset(EGifOpen(&out_, put_bytes, &error));
        if (!gif_)
            fail(std::string("the GIF could not be started: ") + GifErrorString(error));
        else
            EGifSetGifVersion(gif_.get(), true);
    }

    bool ok() const { return !out_.failed(); }

    // The screen of width x height pixels, and looping for ever: the
    // application extension NETSCAPE2.0 with a count of 0.
    void start(int width, int height) {
        if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
            return fail("a GIF holds pictures of 1 to 65535 pixels each way");
        width_ = width;
        height_ = height;
        static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType loop[] = {1, 0, 0};
        if (EGifPutScreenDesc(gif_.get(), width, height, 8, 0, nullptr) == GIF_ERROR ||
            EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_.get(), sizeof app, app) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_.get(), sizeof loop, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_.get()) == GIF_ERROR)
            gif_failed("the GIF could not be started");
        indices_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    }

    // One frame, shown for `delay` hundredths of a second.
    void frame(const QImage& picture, int delay) {
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        if (image.width() != width_ || image.height() != height_)
            return fail("the frames differ in size");
        GifColorType palette[256] = {};
        reduce_colours(image, indices_, palette);
        // Each frame replaces the one before whole (no transparency).
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType control_bytes[4];
        const auto control_length = EGifGCBToExtension(&control, control_bytes);
        std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
            GifMakeMapObject(256, palette), GifFreeMapObject);
        if (!map) return fail("out of memory for a palette");
        if (EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(control_length),
                             control_bytes) == GIF_ERROR ||
            EGifPutImageDesc(gif_.get(), 0, 0, width_, height_, false, map.get()) == GIF_ERROR)
            return gif_failed("a frame could not be written");
        for (int y = 0; y < height_; ++y)
            if (EGifPutLine(gif_.get(), indices_.data() + row(y), width_) == GIF_ERROR)
                return gif_failed("a frame could not be written");
    }

    // The trailer; the file is complete once this returns true.
    void finish() {
        int error = 0;
        if (EGifCloseFile(gif_.release(), &error) == GIF_ERROR && !out_.failed())
            fail(std::string("the GIF could not be finished: ") + GifErrorString(error));
    }

  private:
    struct Closer {
        void operator()(GifFileType* gif) const {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    };

    static int put_bytes(GifFileType* gif, const GifByteType* bytes, int length) {
        auto* out = static_cast<core::OutputFile*>(gif->UserData);
        return out->write(bytes, static_cast<std::size_t>(length)) ? length : 0;
    }

    std::size_t row(int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }

    void fail(const std::string& why) { out_.fail(why); }
    void gif_failed(const char* what) {
        if (!out_.failed()) fail(std::string(what) + ": " + GifErrorString(gif_->Error));
    }

    core::OutputFile& out_;
    std::unique_ptr<GifFileType, Closer> gif_;
    int width_ = 0, height_ = 0;
    std::vector<GifByteType> indices_;
};
} // namespace

std::string write_gif(core::OutputFile& out, int count, const std::function<QImage(int)>& frame,
                      const std::vector<int>& delays) {
    GifWriter gif(out);
    for (int k = 0; gif.ok() && k < count; ++k) {
        const QImage image = frame(k);
        if (k == 0) gif.start(image.width(), image.height());
        if (gif.ok()) gif.frame(image, delays.at(static_cast<std::size_t>(k)));
    }
    if (gif.ok()) gif.finish();
    return out.error();
}

} // namespace plot
