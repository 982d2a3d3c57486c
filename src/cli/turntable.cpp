/*
 * Writes a looping animated GIF through giflib into an output file, asking a callback for one
 * picture at a time so that the whole animation is never held as images. The first picture fixes
 * the screen size and the later ones must match it. Failures are recorded in the output file
 * rather than returned by the steps; the loop tests that state before going on, and the recorded
 * text is the result.
 */
#include "cli/turntable.h"

#include <QImage>
#include <cctype>
#include <cmath>
#include <gif_lib.h>
#include <memory>

namespace cli {

namespace {
// A GIF being written into an output: the screen and the loop first, then
// one frame after another, each with a palette of its own.
class GifWriter {
  public:
    // giflib keeps the address of `out_` and hands it back to put_bytes, so the output must
    // outlive this writer. The version is set to GIF89 because the loop and the frame delays are
    // extension blocks, which the older format lacks.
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
        // The format stores width and height in 16 bits each.
        if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
            return fail("a GIF holds pictures of 1 to 65535 pixels each way");
        width_ = width;
        height_ = height;
        static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // Sub-block number 1, then the loop count as two bytes, low byte first.
        static const GifByteType loop[] = {1, 0, 0};
        // No global palette is given (nullptr), so each frame must bring its own.
        if (EGifPutScreenDesc(gif_.get(), width, height, 8, 0, nullptr) == GIF_ERROR ||
            EGifPutExtensionLeader(gif_.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_.get(), sizeof app, app) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_.get(), sizeof loop, loop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_.get()) == GIF_ERROR)
            gif_failed("the GIF could not be started");
        // Widened before multiplying: 65535 x 65535 is 4294836225, too large for a 32-bit int. The
        // buffers are sized once here and reused by every frame.
        const std::size_t pixels =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
        red_.resize(pixels);
        green_.resize(pixels);
        blue_.resize(pixels);
        indices_.resize(pixels);
    }

    // One frame, shown for `delay` hundredths of a second.
    void frame(const QImage& picture, int delay) {
        // RGB32 gives one QRgb per pixel, the layout split_channels reads.
        const QImage image = picture.convertToFormat(QImage::Format_RGB32);
        // The channel buffers were sized for the first picture, so another size would be read or
        // written out of bounds.
        if (image.width() != width_ || image.height() != height_)
            return fail("the frames differ in size");
        split_channels(image);
        // In and out: the quantizer may lower it when the picture has fewer colours. The map below
        // is still made with 256 entries, as giflib wants a power of two; the unused ones stay
        // black.
        int colours = 256;
        GifColorType palette[256] = {};
        if (GifQuantizeBuffer(static_cast<unsigned>(width_), static_cast<unsigned>(height_),
                              &colours, red_.data(), green_.data(), blue_.data(), indices_.data(),
                              palette) == GIF_ERROR)
            return fail("the frame's colours could not be reduced to 256");
        // Each frame replaces the one before whole (no transparency).
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delay;
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType control_bytes[4];
        const auto control_length = EGifGCBToExtension(&control, control_bytes);
        // Owned here, so that each early return below frees it.
        std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
            GifMakeMapObject(256, palette), GifFreeMapObject);
        if (!map) return fail("out of memory for a palette");
        // The control block applies to the image that follows it, so it must be written before the
        // image descriptor.
        if (EGifPutExtension(gif_.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(control_length),
                             control_bytes) == GIF_ERROR ||
            EGifPutImageDesc(gif_.get(), 0, 0, width_, height_, false, map.get()) == GIF_ERROR)
            return gif_failed("a frame could not be written");
        // Rows go out top to bottom, exactly `width_` palette indices each, as announced in the
        // descriptor.
        for (int y = 0; y < height_; ++y)
            if (EGifPutLine(gif_.get(), indices_.data() + row(y), width_) == GIF_ERROR)
                return gif_failed("a frame could not be written");
    }

    // The trailer; the file is complete once this returns true.
    void finish() {
        // EGifCloseFile frees the handle even when it fails, so ownership is released first;
        // otherwise Closer would close it a second time. An error the output already holds is
        // kept.
        int error = 0;
        if (EGifCloseFile(gif_.release(), &error) == GIF_ERROR && !out_.failed())
            fail(std::string("the GIF could not be finished: ") + GifErrorString(error));
    }

  private:
    // Frees the handle of a GIF abandoned before finish(). The close error is dropped, since the
    // failure that stopped the writing is already recorded.
    struct Closer {
        void operator()(GifFileType* gif) const {
            int error = 0;
            EGifCloseFile(gif, &error);
        }
    };

    // giflib takes a count other than `length` as a write error, so 0 makes the calling EGif
    // function return GIF_ERROR.
    static int put_bytes(GifFileType* gif, const GifByteType* bytes, int length) {
        auto* out = static_cast<core::OutputFile*>(gif->UserData);
        return out->write(bytes, static_cast<std::size_t>(length)) ? length : 0;
    }

    std::size_t row(int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_);
    }

    // The quantizer takes red, green and blue as three separate arrays. Lines are fetched one by
    // one because a QImage may pad them.
    void split_channels(const QImage& image) {
        for (int y = 0; y < height_; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width_; ++x) {
                const std::size_t at = row(y) + static_cast<std::size_t>(x);
                red_[at] = static_cast<GifByteType>(qRed(line[x]));
                green_[at] = static_cast<GifByteType>(qGreen(line[x]));
                blue_[at] = static_cast<GifByteType>(qBlue(line[x]));
            }
        }
    }

    void fail(const std::string& why) { out_.fail(why); }
    // When a write failed, the output already holds the more exact reason, so giflib's general
    // message is used only if it does not.
    void gif_failed(const char* what) {
        if (!out_.failed()) fail(std::string(what) + ": " + GifErrorString(gif_->Error));
    }

    core::OutputFile& out_;
    std::unique_ptr<GifFileType, Closer> gif_;
    int width_ = 0, height_ = 0;
    std::vector<GifByteType> red_, green_, blue_, indices_;
};
} // namespace

// `delays` needs an entry for each of the `count` frames, in hundredths of a second; a shorter
// list makes at() throw.
std::string write_gif(core::OutputFile& out, int count, const std::function<QImage(int)>& frame,
                      const std::vector<int>& delays) {
    GifWriter gif(out);
    // Tested before the callback runs, so no further picture is drawn after a failure.
    for (int k = 0; gif.ok() && k < count; ++k) {
        const QImage image = frame(k);
        if (k == 0) gif.start(image.width(), image.height());
        // Tested again because start() may just have refused the size.
        if (gif.ok()) gif.frame(image, delays.at(static_cast<std::size_t>(k)));
    }
    if (gif.ok()) gif.finish();
    return out.error();
}

} // namespace cli
