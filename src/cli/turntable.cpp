#include "cli/turntable.h"

#include <cctype>
#include <cmath>
#include <gif_lib.h>
#include <memory>

namespace cli {

double turntable_azimuth(double start, int k, int frames) {
    return start + 360.0 * k / frames;
}

std::vector<int> turntable_delays(int frames) {
    // Each frame ends at the hundredth nearest to its share of the six
    // seconds, so the delays differ by one at most and add up exactly.
    std::vector<int> delays(static_cast<std::size_t>(std::max(frames, 0)));
    for (int k = 0; k < frames; ++k)
        delays[static_cast<std::size_t>(k)] =
            static_cast<int>(std::lround(600.0 * (k + 1) / frames)) -
            static_cast<int>(std::lround(600.0 * k / frames));
    return delays;
}

namespace {
// The one conversion of a pattern: where it starts and ends, its width and
// whether it pads with zeros.
struct Conversion {
    std::size_t begin = 0, end = 0;
    int width = 0;
    bool zeros = false;
};

std::optional<Conversion> conversion_at(std::string_view p, std::size_t at) {
    Conversion c;
    c.begin = at;
    std::size_t i = at + 1;
    if (i < p.size() && p[i] == '0') {
        c.zeros = true;
        ++i;
    }
    while (i < p.size() && std::isdigit(static_cast<unsigned char>(p[i])) && c.width < 100)
        c.width = c.width * 10 + (p[i++] - '0');
    if (i >= p.size() || p[i] != 'd' || c.width > 9) return std::nullopt;
    c.end = i + 1;
    return c;
}
} // namespace

std::string frame_pattern_problem(std::string_view pattern) {
    int numbers = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            ++i;
            continue;
        }
        const auto c = conversion_at(pattern, i);
        if (!c) return "the frame pattern may hold only %d, %0Nd or %Nd (N up to 9) and %%";
        ++numbers;
        i = c->end - 1;
    }
    if (numbers != 1) return "the frame pattern needs exactly one frame number such as %03d";
    return {};
}

std::string frame_name(std::string_view pattern, int k) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const auto c = conversion_at(pattern, i);
        if (!c) return out;
        std::string digits = std::to_string(k);
        if (static_cast<int>(digits.size()) < c->width)
            digits.insert(0, static_cast<std::size_t>(c->width) - digits.size(),
                          c->zeros ? '0' : ' ');
        out += digits;
        i = c->end - 1;
    }
    return out;
}

namespace {
int put_bytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<core::OutputFile*>(gif->UserData);
    return out->write(bytes, static_cast<std::size_t>(length)) ? length : 0;
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        EGifCloseFile(gif, &error);
    }
};
} // namespace

std::string write_gif(core::OutputFile& out, int count, const std::function<QImage(int)>& frame,
                      const std::vector<int>& delays) {
    auto failed = [&out](const std::string& why) {
        out.fail(why);
        return out.error();
    };
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(EGifOpen(&out, put_bytes, &error));
    if (!gif) return failed(std::string("the GIF could not be started: ") + GifErrorString(error));
    EGifSetGifVersion(gif.get(), true);
    auto gif_failed = [&](const char* what) {
        return failed(out.failed() ? out.error()
                                   : std::string(what) + ": " + GifErrorString(gif->Error));
    };

    int width = 0, height = 0;
    std::vector<GifByteType> red, green, blue, indices;
    for (int k = 0; k < count; ++k) {
        const QImage image = frame(k).convertToFormat(QImage::Format_RGB32);
        if (k == 0) {
            width = image.width();
            height = image.height();
            if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
                return failed("a GIF holds pictures of 1 to 65535 pixels each way");
            if (EGifPutScreenDesc(gif.get(), width, height, 8, 0, nullptr) == GIF_ERROR)
                return gif_failed("the GIF could not be started");
            // Loop for ever: the application extension NETSCAPE2.0, count 0.
            static const GifByteType app[] = {'N', 'E', 'T', 'S', 'C', 'A',
                                              'P', 'E', '2', '.', '0'};
            static const GifByteType loop[] = {1, 0, 0};
            if (EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
                EGifPutExtensionBlock(gif.get(), sizeof app, app) == GIF_ERROR ||
                EGifPutExtensionBlock(gif.get(), sizeof loop, loop) == GIF_ERROR ||
                EGifPutExtensionTrailer(gif.get()) == GIF_ERROR)
                return gif_failed("the GIF could not be started");
            const std::size_t pixels =
                static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            red.resize(pixels);
            green.resize(pixels);
            blue.resize(pixels);
            indices.resize(pixels);
        } else if (image.width() != width || image.height() != height) {
            return failed("the frames differ in size");
        }
        for (int y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
            for (int x = 0; x < width; ++x) {
                red[row + static_cast<std::size_t>(x)] = static_cast<GifByteType>(qRed(line[x]));
                green[row + static_cast<std::size_t>(x)] =
                    static_cast<GifByteType>(qGreen(line[x]));
                blue[row + static_cast<std::size_t>(x)] = static_cast<GifByteType>(qBlue(line[x]));
            }
        }
        int colours = 256;
        GifColorType palette[256] = {};
        if (GifQuantizeBuffer(static_cast<unsigned>(width), static_cast<unsigned>(height), &colours,
                              red.data(), green.data(), blue.data(), indices.data(),
                              palette) == GIF_ERROR)
            return failed("the frame's colours could not be reduced to 256");
        // Each frame replaces the one before whole (no transparency).
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delays.at(static_cast<std::size_t>(k));
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType control_bytes[4];
        const auto control_length = EGifGCBToExtension(&control, control_bytes);
        std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(
            GifMakeMapObject(256, palette), GifFreeMapObject);
        if (!map) return failed("out of memory for a palette");
        if (EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, static_cast<int>(control_length),
                             control_bytes) == GIF_ERROR ||
            EGifPutImageDesc(gif.get(), 0, 0, width, height, false, map.get()) == GIF_ERROR)
            return gif_failed("a frame could not be written");
        for (int y = 0; y < height; ++y)
            if (EGifPutLine(gif.get(),
                            indices.data() +
                                static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                            width) == GIF_ERROR)
                return gif_failed("a frame could not be written");
    }
    GifFileType* raw = gif.release();
    if (EGifCloseFile(raw, &error) == GIF_ERROR)
        return failed(out.failed()
                          ? out.error()
                          : std::string("the GIF could not be finished: ") + GifErrorString(error));
    return out.error();
}

} // namespace cli
