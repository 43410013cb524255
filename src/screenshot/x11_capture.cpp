// Reading the primary monitor's pixels from the root window. The pointer is never part of a
// GetImage, so the picture has no cursor in it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <bit>
#include <memory>
#include <new>
#include <vector>

#include "screenshot/capture_errors.hpp"
#include "screenshot/x11_error_trap.hpp"
#include "screenshot/x11_screen.hpp"

namespace pebblo::x11 {
namespace {

// Byte offsets of red, green and blue for images with 8-bit channels in 32-bit pixels.
std::optional<std::array<std::uint8_t, 3>> byte_offsets(const XImage& image) {
  if (image.bits_per_pixel != 32) return std::nullopt;
  std::array<std::uint8_t, 3> at{};
  const unsigned long masks[3] = {image.red_mask, image.green_mask, image.blue_mask};
  for (int i = 0; i < 3; ++i) {
    const int shift = std::countr_zero(masks[i]);
    if (masks[i] != 0xfful << shift || shift % 8 != 0 || shift > 24) return std::nullopt;
    at[i] = static_cast<std::uint8_t>(image.byte_order == LSBFirst ? shift / 8 : 3 - shift / 8);
  }
  return at;
}

// Any other visual (16-bit colour, odd masks): pixel by pixel into a buffer of our own.
result<ScreenPixels> convert_slowly(XImage* image, std::shared_ptr<void> keep) {
  auto buffer = std::make_shared<std::vector<std::uint8_t>>();
  try {
    buffer->resize(std::size_t(image->width) * image->height * 4);
  } catch (const std::bad_alloc&) {
    return error{0, capture_error::no_buffer};
  }
  auto scale = [](unsigned long pixel, unsigned long mask) -> std::uint8_t {
    if (mask == 0) return 0;
    const unsigned long max = mask >> std::countr_zero(mask);
    return static_cast<std::uint8_t>(((pixel & mask) >> std::countr_zero(mask)) * 255 / max);
  };
  std::uint8_t* out = buffer->data();
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x, out += 4) {
      const unsigned long pixel = XGetPixel(image, x, y);
      out[0] = scale(pixel, image->red_mask);
      out[1] = scale(pixel, image->green_mask);
      out[2] = scale(pixel, image->blue_mask);
      out[3] = 0xff;
    }
  }
  ScreenPixels pixels{static_cast<std::uint32_t>(image->width), static_cast<std::uint32_t>(image->height),
                      std::size_t(image->width) * 4, buffer->data(), {0, 1, 2}, buffer};
  keep.reset();
  return pixels;
}

result<ScreenPixels> pixels_of(XImage* image, std::shared_ptr<void> keep) {
  auto offsets = byte_offsets(*image);
  if (!offsets) return convert_slowly(image, std::move(keep));
  return ScreenPixels{static_cast<std::uint32_t>(image->width), static_cast<std::uint32_t>(image->height),
                      static_cast<std::size_t>(image->bytes_per_line), reinterpret_cast<std::uint8_t*>(image->data),
                      *offsets, std::move(keep)};
}

// One shared-memory segment per capture: the server writes the pixels straight into our
// memory, which saves a copy of the whole screen through the socket.
struct SharedImage {
  Display* display = nullptr;
  XImage* image = nullptr;
  XShmSegmentInfo segment{};
  bool is_attached = false;

  ~SharedImage() {
    if (is_attached) {
      XShmDetach(display, &segment);
      XSync(display, False);
    }
    if (segment.shmaddr && segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
    if (image) {
      image->data = nullptr;  // the segment, not Xlib's to free
      XDestroyImage(image);
    }
  }
};

// None when shared memory is not on offer (a remote display) or does not work; the caller
// then falls back to a plain GetImage.
std::optional<result<ScreenPixels>> capture_shared(Display* display, Window root, const XWindowAttributes& attrs,
                                                   const ScreenRect& rect) {
  if (!XShmQueryExtension(display)) return std::nullopt;
  auto shared = std::make_shared<SharedImage>();
  shared->display = display;
  shared->image = XShmCreateImage(display, attrs.visual, attrs.depth, ZPixmap, nullptr, &shared->segment,
                                  rect.width, rect.height);
  if (!shared->image) return std::nullopt;
  shared->segment.shmid =
      shmget(IPC_PRIVATE, std::size_t(shared->image->bytes_per_line) * shared->image->height, IPC_CREAT | 0600);
  if (shared->segment.shmid < 0) return std::nullopt;
  shared->segment.shmaddr = static_cast<char*>(shmat(shared->segment.shmid, nullptr, 0));
  if (shared->segment.shmaddr == reinterpret_cast<char*>(-1)) {
    shmctl(shared->segment.shmid, IPC_RMID, nullptr);
    return std::nullopt;
  }
  shared->image->data = shared->segment.shmaddr;
  shared->segment.readOnly = False;
  {
    ErrorTrap trap(display);
    shared->is_attached = XShmAttach(display, &shared->segment);
    if (trap.failed()) shared->is_attached = false;
  }
  // Marked for removal now: the segment goes away with the last detach, also if we crash.
  shmctl(shared->segment.shmid, IPC_RMID, nullptr);
  if (!shared->is_attached) return std::nullopt;

  ErrorTrap trap(display);
  const bool is_read = XShmGetImage(display, root, shared->image, rect.x, rect.y, AllPlanes);
  if (trap.failed() || !is_read) return result<ScreenPixels>(error{0, capture_error::copy_failed});
  XImage* image = shared->image;
  return pixels_of(image, std::move(shared));
}

}  // namespace

result<ScreenPixels> capture_rect(Display* display, const ScreenRect& rect) {
  if (!display) return error{0, capture_error::no_screen};
  if (rect.width <= 0 || rect.height <= 0) return error{0, capture_error::bad_size};
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(display, root, &attrs)) return error{0, capture_error::no_screen};

  if (auto shared = capture_shared(display, root, attrs, rect)) return std::move(*shared);

  XImage* image = nullptr;
  {
    ErrorTrap trap(display);
    image = XGetImage(display, root, rect.x, rect.y, rect.width, rect.height, AllPlanes, ZPixmap);
    if (trap.failed() && image) {
      XDestroyImage(image);
      image = nullptr;
    }
  }
  if (!image) return error{0, capture_error::copy_failed};
  std::shared_ptr<void> keep(image, [](void* p) { XDestroyImage(static_cast<XImage*>(p)); });
  return pixels_of(image, std::move(keep));
}

}  // namespace pebblo::x11
