// The plot's files: a page drawn onto cairo's SVG or PDF surface writing to
// a file, or onto an image written as a PNG with its resolution in a pHYs
// chunk (cairo writes none, and without one a document takes the image at
// 72 or 96 dpi); drawn into a hidden file beside the target and renamed over
// it only when whole, the hidden file taken away by a signal that ends
// lagfit while it is drawn. A symbolic link is written through to its
// regular file and kept; a FIFO, a device or a folder is refused.
//
// It never leaves a part-written plot or a hidden file behind, and never
// touches an earlier plot of the name until the new one is whole. It
// neither lays out nor draws: that is plot_draw's.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/lagfit/plot.h"
#include "tools/lagfit/plot_draw.h"

namespace lagsf::lagfit {
namespace {

[[noreturn]] void fail(const std::string& shown, const std::string& reason) {
  throw Error("--plot " + shown + ": cannot write the plot (" + reason + ")");
}

void check(cairo_status_t status, const std::string& shown) {
  if (status != CAIRO_STATUS_SUCCESS) fail(shown, cairo_status_to_string(status));
}

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

std::string bigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// The PNG cairo made, with a pHYs chunk after its header (8 bytes of
// signature, 25 of IHDR) that gives its pixels per metre: cairo writes none,
// and without one a document takes the image at 72 or 96 dpi.
std::string withResolution(const std::string& png, int dpi) {
  const std::uint32_t perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
  const std::string body = "pHYs" + bigEndian(perMetre) + bigEndian(perMetre) + '\x01';
  const std::string chunk = bigEndian(9) + body + bigEndian(crc32(body));
  return png.substr(0, 33) + chunk + png.substr(33);
}

cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void writeBytes(const std::string& path, const std::string& shown, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) fail(shown, std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      fail(shown, std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) fail(shown, std::strerror(errno));
}

// Draws the page onto a surface of `format` that writes to `path`.
void render(const std::string& path, const std::string& shown, PlotFormat format,
            const PlotPage& page, const PlotStyle& style) {
  cairo_surface_t* surface = nullptr;
  double scale = 1.0;
  switch (format) {
    case PlotFormat::kSvg:
      surface = cairo_svg_surface_create(path.c_str(), style.width, style.height);
      break;
    case PlotFormat::kPdf:
      surface = cairo_pdf_surface_create(path.c_str(), style.width, style.height);
      break;
    case PlotFormat::kPng:
      scale = style.dpi / 72.0;
      surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24,
                                           static_cast<int>(std::lround(style.width * scale)),
                                           static_cast<int>(std::lround(style.height * scale)));
      break;
  }
  cairo_status_t status = cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    check(status, shown);
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  PlotDrawing record;
  plotting::draw(cr, page, style, record);
  status = cairo_status(cr);
  cairo_destroy(cr);
  std::string png;
  if (status == CAIRO_STATUS_SUCCESS && format == PlotFormat::kPng) {
    status = cairo_surface_write_to_png_stream(surface, appendTo, &png);
  }
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  check(status, shown);
  if (format == PlotFormat::kPng) writeBytes(path, shown, withResolution(png, style.dpi));
}

// The hidden file a plot is being drawn into, for the signal handler: a
// Ctrl-C, a kill or a hang-up while it is drawn takes it away before the
// signal ends lagfit as it would have. Only async-signal-safe calls in the
// handler (unlink, signal, raise).
char gDrawing[4096];
volatile std::sig_atomic_t gDrawingSet = 0;
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void removeDrawingAndEnd(int signal) {
  if (gDrawingSet) ::unlink(gDrawing);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Takes the handlers for the time a plot is drawn, and gives the earlier
// ones back; a signal ignored when lagfit started (nohup) stays ignored.
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(const std::string& path) {
    if (path.size() >= sizeof gDrawing) return;  // mkstemp's names are far shorter
    std::memcpy(gDrawing, path.c_str(), path.size() + 1);
    gDrawingSet = 1;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
      struct sigaction action {};
      action.sa_handler = removeDrawingAndEnd;
      sigemptyset(&action.sa_mask);
      ::sigaction(kEndingSignals[i], nullptr, &saved_[i]);
      if (saved_[i].sa_handler != SIG_IGN) ::sigaction(kEndingSignals[i], &action, nullptr);
    }
  }
  ~RemovedOnSignal() {
    if (!gDrawingSet) return;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i)
      ::sigaction(kEndingSignals[i], &saved_[i], nullptr);
    gDrawingSet = 0;
  }
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

 private:
  struct sigaction saved_[std::size(kEndingSignals)] = {};
};

// What a file of another kind is called in a message.
const char* kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// The file the plot goes to: the name given, or, for a symbolic link, the
// regular file it leads to, as cp writes through a link and keeps it (a
// plot renamed over the link itself would replace the link and leave its
// target as it was). A link that leads nowhere is refused, as cp refuses
// it, and so is a name of anything but a regular file: a FIFO or a device
// would be replaced by a file.
std::string plotTarget(const std::string& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return path;  // a new file; opening it says the rest
  std::string target = path;
  if (S_ISLNK(entry.st_mode)) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
      const int error = errno;
      if (error == ENOENT) {
        char leads[4096];
        const ssize_t n = ::readlink(path.c_str(), leads, sizeof leads - 1);
        throw Error("--plot " + path + ": it is a symbolic link to " +
                    (n > 0 ? std::string(leads, static_cast<std::size_t>(n)) : std::string("?")) +
                    ", which does not exist; give the name of a file, or make the file first");
      }
      fail(path, std::strerror(error));
    }
    target = resolved;
    std::free(resolved);
  }
  struct stat file {};
  if (::stat(target.c_str(), &file) == 0 && !S_ISREG(file.st_mode)) {
    throw Error("--plot " + path + ": that is " + kindOf(file.st_mode) +
                (target == path ? std::string() : " (where the link leads, " + target + ")") +
                "; a plot is written to a regular file (e.g. --plot fit.svg)");
  }
  return target;
}

// The hidden file a plot is drawn into, in `folder` beside the file: ".NAME."
// and six random characters, or, where that would pass the folder's longest
// name (a plot's name of 248 to 255 bytes), ".lagfit-" and 16 hexadecimal
// digits of a hash of the name, so that every name the folder takes gets a
// hidden file too.
std::string hiddenName(const std::string& folder, const std::string& base) {
  const long longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::size_t most = longest > 0 ? static_cast<std::size_t>(longest) : 255;
  if (base.size() + 8 <= most) return folder + "." + base + ".XXXXXX";
  std::uint64_t h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (unsigned char c : base)
    h = (h ^ c) * 0x100000001b3ULL;
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return folder + ".lagfit-" + hex + ".XXXXXX";
}

}  // namespace

void writePlot(const std::string& shown, PlotFormat format, const PlotPage& page,
               const PlotStyle& style) {
  // The plot is drawn into a new file beside the target and renamed over it
  // only when whole, so a failure (a full disk) leaves no cut-off plot and
  // an earlier plot of that name stays as it was. Messages name the plot as
  // given.
  const std::string path = plotTarget(shown);
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = hiddenName(folder, base);
  // The ending signals are held from before the hidden file is made until
  // their handlers know its name: one that came between would end lagfit
  // and leave the file behind.
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : kEndingSignals)
    sigaddset(&ending, signal);
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    fail(shown, std::strerror(error));
  }
  // mkstemp makes the file private; a plot gets the permissions of any new
  // file (0666 less the umask).
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const int modeSet = ::fchmod(fd, 0666 & ~mask);
  (void)modeSet;  // the private mode is a safe fallback
  ::close(fd);
  const RemovedOnSignal removed(temp);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);  // a signal held comes now, to the handler
  try {
    render(temp, shown, format, page, style);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    fail(shown, std::strerror(error));
  }
}

}  // namespace lagsf::lagfit
