// Times one screenshot the way the program takes it, step by step, on the X display in
// $DISPLAY: the read of the primary monitor (with the conversion to RGBA), the PNG encoding
// and the Base64 text, each as the median of N runs; then the same pixels through libpng's
// default settings, as ratios of time and size. Run through bench/capture, which starts a
// private 1920x1080 Xvfb and has this program paint a busy desktop on it first (--paint);
// --save keeps the first PNG, to look at what was measured.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "screenshot/base64.hpp"
#include "screenshot/pixels.hpp"
#include "screenshot/png_encode.hpp"
#include "screenshot/x11_screen.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the samples by value, so the sort leaves the caller's list in run order. An even count
// averages the middle two: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5. The list must hold at
// least one value; main sees to that by never going below one run.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A desktop-like picture: a gradient wallpaper, flat window bodies with title bars, lines of
// "text" (short dark strokes), icons, and one photo-like noisy area.
std::vector<std::uint32_t> busy_desktop(int width, int height) {
  // The seed is fixed, so the same screen size gives the same picture each time and results of
  // separate runs can be compared.
  std::mt19937 rng(20240611);
  std::vector<std::uint32_t> px(std::size_t(width) * height);
  // Drops points outside the picture, so the fixed coordinates below also work on a smaller
  // screen: the third window ends at x = 1859 and is simply cut off there.
  auto put = [&](int x, int y, std::uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[std::size_t(y) * width + x] = c;
  };
  auto fill = [&](int x0, int y0, int w, int h, std::uint32_t c) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) put(x, y, c);
  };
  // At 1920x1080 red climbs from 40 to 119 from left to right and green from 60 to 159 from top to
  // bottom, while blue cycles through 140 to 199 along the diagonal.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      px[std::size_t(y) * width + x] = (std::uint32_t(40 + x * 80 / width) << 16) |
                                       (std::uint32_t(60 + y * 100 / height) << 8) | std::uint32_t(140 + (x + y) % 60);
  std::uniform_int_distribution<int> coin(0, 99);
  // Each row is x, y, width, height. Later rows are painted over earlier ones: the second window
  // covers the lower right part of the first.
  const int windows[][4] = {{80, 60, 900, 620}, {700, 300, 1000, 640}, {1300, 90, 560, 420}, {150, 720, 620, 320}};
  for (const auto& w : windows) {
    fill(w[0], w[1], w[2], 32, 0x2d2f38);
    fill(w[0], w[1] + 32, w[2], w[3] - 32, 0xfafafa);
    // Text starts 16 pixels below the 32-pixel title bar. A line is 13 rows high and the bound
    // keeps it inside the window: in the first one, which ends at y = 680, the last line starts at
    // 648.
    for (int line = w[1] + 48; line + 14 < w[1] + w[3]; line += 20) {
      int x = w[0] + 16;
      // Cuts 0 to 297 pixels off the line, which gives the text a ragged right edge.
      const int end = w[0] + w[2] - 16 - coin(rng) * 3;
      while (x < end) {
        const int word = 10 + coin(rng) % 50;
        for (int gx = x; gx < std::min(x + word, end); ++gx)
          for (int gy = line; gy < line + 13; ++gy)
            if (coin(rng) < 38) put(gx, gy, coin(rng) < 70 ? 0x1b1d24 : 0x6b7280);
        x += word + 6;
      }
    }
  }
  // The last icon starts at y = 40 + 13 * 72 = 976. The colour step leaves the low byte alone and
  // ends at 0xcb79f6, still within 24 bits.
  for (int i = 0; i < 14; ++i) fill(24, 40 + i * 72, 48, 48, 0x3b82f6 + std::uint32_t(i) * 0x0b1300);
  std::uniform_int_distribution<int> byte(0, 255);
  // Noise of 0 to 31 on top of the red and green ramps, and a random blue of 64 to 191, give the
  // encoder an area that neither row prediction nor repeated patterns compress well.
  for (int y = 380; y < 380 + 300; ++y)
    for (int x = 760; x < 760 + 420; ++x)
      put(x, y, std::uint32_t((x * 3 + byte(rng) / 8) % 256) << 16 | std::uint32_t((y * 2 + byte(rng) / 8) % 256) << 8 |
                    std::uint32_t(byte(rng) / 2 + 64));
  return px;
}

// Paints the picture on the root window's background, so it stays there for every capture.
bool paint(Display* display) {
  const int screen = DefaultScreen(display);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  if (DefaultDepth(display, screen) < 24) return false;
  auto picture = busy_desktop(width, height);
  // The image points at the vector's memory and copies nothing, so picture has to live until the
  // image is gone. Rows are width * 4 bytes, without padding.
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap, 0,
                               reinterpret_cast<char*>(picture.data()), width, height, 32, width * 4);
  if (!image) return false;
  const Window root = RootWindow(display, screen);
  Pixmap pixmap = XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
  XPutImage(display, pixmap, DefaultGC(display, screen), image, 0, 0, 0, 0, width, height);
  // The new background shows only once the window is cleared. The pixmap can be freed straight
  // after, because the server keeps its contents for as long as the background uses them.
  XSetWindowBackgroundPixmap(display, root, pixmap);
  XClearWindow(display, root);
  XFreePixmap(display, pixmap);
  // XDestroyImage would free the pixel memory too, but that belongs to the vector; without this
  // line it would be freed twice.
  image->data = nullptr;
  XDestroyImage(image);
  // Waits until the server has done the painting, so that its cost does not fall into the first
  // timed capture.
  XSync(display, False);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  bool do_paint = false;
  const char* save_as = nullptr;
  for (int i = 1; i < argc; ++i) {
    // A --runs or --save without a value after it ends in the usage message. A count that is no
    // number reads as 0 and is raised to 1.
    if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--paint"))
      do_paint = true;
    else if (!std::strcmp(argv[i], "--save") && i + 1 < argc)
      save_as = argv[++i];
    else {
      std::fprintf(stderr, "usage: capture_bench [--paint] [--runs N] [--save FILE.png]\n");
      return 2;
    }
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "capture_bench: cannot open the display in $DISPLAY\n");
    return 1;
  }
  if (do_paint && !paint(display)) {
    std::fprintf(stderr, "capture_bench: cannot paint a screen of depth below 24\n");
    return 1;
  }
  auto rect = pebblo::x11::primary_screen_rect(display);
  if (!rect) {
    std::fprintf(stderr, "capture_bench: %s\n", rect.error().message.c_str());
    return 1;
  }

  std::vector<double> capture_ms, encode_ms, base64_ms, total_ms, default_ms;
  std::size_t fast_size = 0, default_size = 0;
  for (int run = 0; run < runs; ++run) {
    // This start serves the whole run: total_ms is taken from it after the Base64 step and before
    // the encoding with library defaults, which therefore stays out of the total.
    const auto start = Clock::now();
    auto pixels = pebblo::x11::capture_rect(display, *rect);
    if (!pixels) {
      std::fprintf(stderr, "capture_bench: %s\n", pixels.error().message.c_str());
      return 1;
    }
    // Works on the captured buffer itself, so both encodings below read the same converted pixels.
    pebblo::to_rgba_in_place(*pixels);
    capture_ms.push_back(ms_since(start));

    const pebblo::RgbaImage image{pixels->data, pixels->width, pixels->height, pixels->stride};
    auto t = Clock::now();
    auto png = pebblo::encode_png(image);
    encode_ms.push_back(ms_since(t));
    if (!png) {
      std::fprintf(stderr, "capture_bench: %s\n", png.error().message.c_str());
      return 1;
    }
    fast_size = png->size();
    if (save_as && run == 0) {
      if (FILE* file = std::fopen(save_as, "wb")) {
        std::fwrite(png->data(), 1, png->size(), file);
        std::fclose(file);
      }
    }

    t = Clock::now();
    std::string url = "data:image/png;base64,";
    pebblo::append_base64(url, *png);
    base64_ms.push_back(ms_since(t));
    total_ms.push_back(ms_since(start));

    t = Clock::now();
    auto reference = pebblo::encode_png(image, pebblo::PngPreset::library_default);
    default_ms.push_back(ms_since(t));
    if (reference) default_size = reference->size();
  }
  XCloseDisplay(display);

  const double encode = median(encode_ms), reference = median(default_ms);
  std::printf("screen %dx%d at %d,%d, %d runs (medians)\n", rect->width, rect->height, rect->x, rect->y, runs);
  std::printf("  capture + RGBA   %8.1f ms\n", median(capture_ms));
  std::printf("  PNG encoding     %8.1f ms   %8.0f KiB\n", encode, fast_size / 1024.0);
  std::printf("  Base64           %8.1f ms   %8.0f KiB\n", median(base64_ms), pebblo::base64_length(fast_size) / 1024.0);
  std::printf("  whole capture    %8.1f ms   (aim: under 150 ms)\n", median(total_ms));
  std::printf("  libpng defaults  %8.1f ms   %8.0f KiB\n", reference, default_size / 1024.0);
  // Below 1 the fast preset wins: 40 ms against 160 ms prints 0.25. If no default encoding
  // succeeded, default_size is still 0 and the size ratio prints as 0.00 instead of dividing by
  // it.
  std::printf("  fast / defaults: time %.2f, size %.2f\n", encode / reference,
              default_size ? double(fast_size) / double(default_size) : 0.0);
  return 0;
}
