/*
 * Loads skin bitmaps from files under the resource root and draws them through the draw context.
 * load reads the whole file, picks PNG or BMP by its leading bytes and decodes it into a cairo
 * image surface that the bitmap owns. A failure is remembered, so later draws do not go back to
 * the disk. A bitmap may instead show an offscreen context's surface, which then decides its size,
 * what is drawn and whether it counts as valid, and which is never tinted. Every draw goes through
 * paint, which loads on demand through checkInitialization and hands the surface to
 * CDrawContext::paintSurface.
 */
#include "CBitmap.h"

#include "COffscreenContext.h"
#include "KitCairo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <vector>

namespace VSTGUI {

namespace {

// A function-local static, so the root exists before its first use whatever the order of static
// initialisation; empty means no explicit root is set.
std::string& explicitRoot() {
    static std::string root;
    return root;
}

// Skin images are small; anything larger is not one of ours.
constexpr std::streamoff kMaxImageFileBytes = 64 << 20;

// Opens at the end (ios::ate) so that tellg gives the size, then rewinds and reads everything.
// False for a missing file, an empty one, one over 64 MiB (64 << 20 bytes) or a short read.
bool readFile(const std::string& path, std::vector<unsigned char>& bytes) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxImageFileBytes) return false;
    bytes.resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(bytes.data()), size));
}

// Cursor over the file bytes for cairo's PNG stream reader. It holds a reference, so the vector
// must outlive the decode.
struct ByteReader {
    const std::vector<unsigned char>& bytes;
    size_t pos = 0;
};

// Each call must supply exactly length bytes. pos never passes the size, so the subtraction cannot
// wrap. A request past the end returns a read error instead of a partial copy, and cairo then
// fails the decode of a truncated PNG.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<ByteReader*>(closure);
    if (reader->bytes.size() - reader->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, reader->bytes.data() + reader->pos, length);
    reader->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// On failure cairo returns an error surface rather than null, so the status is checked and that
// surface is destroyed, which gives null.
cairo_surface_t* decodePng(const std::vector<unsigned char>& bytes) {
    ByteReader reader{bytes};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &reader);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

// Little-endian header reads. The caller checks the size first; the last field read ends at byte
// 34.
uint32_t le32(const std::vector<unsigned char>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

uint16_t le16(const std::vector<unsigned char>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

// Uncompressed Windows bitmaps of 24 or 32 bits per pixel (the fourth byte is not alpha).
cairo_surface_t* decodeBmp(const std::vector<unsigned char>& bytes) {
    // 54 bytes are the 14-byte file header plus the 40-byte info header whose fields are read
    // below.
    if (bytes.size() < 54) return nullptr;
    const uint64_t dataOffset = le32(bytes, 10);
    const uint32_t headerSize = le32(bytes, 14);
    // Read as signed 32-bit values, so a negative width fails the range check. A positive height
    // means rows are stored bottom-up, a negative one top-down.
    const int64_t width = static_cast<int32_t>(le32(bytes, 18));
    const int64_t rawHeight = static_cast<int32_t>(le32(bytes, 22));
    const uint16_t planes = le16(bytes, 26);
    const uint16_t bits = le16(bytes, 28);
    const uint32_t compression = le32(bytes, 30);
    if (headerSize < 40 || planes != 1 || compression != 0 || (bits != 24 && bits != 32)) return nullptr;
    const bool bottomUp = rawHeight > 0;
    const int64_t height = bottomUp ? rawHeight : -rawHeight;
    if (width < 1 || height < 1 || width > 32767 || height > 32767) return nullptr;
    // Rows are padded to a multiple of 4 bytes. For example, width 3 at 24 bits is 72 bits, and
    // (72 + 31) / 32 * 4 = 12 bytes. Capping width and height at 32767 and working in 64 bits
    // keeps rowBytes * height from overflowing.
    const uint64_t rowBytes = (static_cast<uint64_t>(bits) * width + 31) / 32 * 4;
    // dataOffset is checked first, so size - dataOffset cannot wrap, and every row must lie inside
    // the file.
    if (dataOffset > bytes.size() || rowBytes * height > bytes.size() - dataOffset) return nullptr;
    // RGB24 disregards the top byte, which matches a 32-bit BMP's fourth byte not being alpha.
    cairo_surface_t* s =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const size_t step = bits / 8;
    for (int64_t y = 0; y < height; ++y) {
        // In bottom-up files, surface row y comes from file row height - 1 - y. With height 4,
        // surface row 0 reads file row 3.
        const unsigned char* in = bytes.data() + dataOffset + (bottomUp ? height - 1 - y : y) * rowBytes;
        uint32_t* out = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int64_t x = 0; x < width; ++x, in += step)
            out[x] = 0xff000000u | static_cast<uint32_t>(in[2]) << 16 | in[1] << 8 | in[0];
    }
    // Required after writing pixels directly into the surface's memory, so cairo drops any cached
    // state.
    cairo_surface_mark_dirty(s);
    return s;
}

} // namespace

// An integer id gives a five-digit zero-padded name, so 42 becomes bmp00042.png. A string is used
// unchanged. Unknown gives an empty name, which load treats as a failure.
std::string CResourceDescription::getFileName() const {
    if (type == kIntegerType) {
        char file[32];
        std::snprintf(file, sizeof file, "bmp%05ld.png", id);
        return file;
    }
    return type == kStringType ? name : std::string();
}

void setResourceRoot(const std::string& path) {
    explicitRoot() = path;
}

// Searched again on each call. dladdr on this function finds the module file that contains it; its
// parent's parent plus Resources is used. An empty result leaves file names relative to the
// working directory.
std::string getResourceRoot() {
    if (!explicitRoot().empty()) return explicitRoot();
    if (const char* env = std::getenv("QX_RESOURCE_DIR"); env && *env) return env;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&getResourceRoot), &info) && info.dli_fname) {
        const std::filesystem::path module(info.dli_fname);
        return (module.parent_path().parent_path() / "Resources").string();
    }
    return std::string();
}

CBitmap::CBitmap() = default;

// Loads at once unless deferred. A tint always loads, since tinting needs the pixels.
CBitmap::CBitmap(const CResourceDescription& desc, int deferLoad, const CColor* tintColor) : resource(desc) {
    if (deferLoad != 0 && !tintColor) return;
    load();
    if (tintColor) tint(*tintColor);
}

CBitmap::~CBitmap() {
    if (image) cairo_surface_destroy(image);
}

// Returns at once when an image already exists. After a failure it stays false without touching
// the disk.
bool CBitmap::load() {
    if (image) return true;
    if (loadFailed) return false;
    loadFailed = true; // a missing file is not looked for again at every draw
    const std::string file = resource.getFileName();
    if (file.empty()) return false;
    std::vector<unsigned char> bytes;
    if (!readFile((std::filesystem::path(getResourceRoot()) / file).string(), bytes)) return false;
    static const unsigned char pngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The format is chosen by the leading bytes, not the file name. Anything else leaves image
    // null.
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), pngSignature, 8) == 0)
        image = decodePng(bytes);
    else if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M')
        image = decodeBmp(bytes);
    if (!image) return false;
    // decodeBmp always makes RGB24; a PNG may decode with or without alpha.
    noAlpha = cairo_image_surface_get_format(image) == CAIRO_FORMAT_RGB24;
    // Cleared only on success, so a true loadFailed always means the last attempt failed.
    loadFailed = false;
    return true;
}

bool CBitmap::isLoaded() const {
    // Either an owned image or a valid offscreen counts. Unlike checkInitialization, this never
    // starts a load.
    return image || (platformBitmap && platformBitmap->isValid());
}

// A platform bitmap replaces the resource entirely: its validity decides, and no file is read.
bool CBitmap::checkInitialization() {
    if (platformBitmap) return platformBitmap->isValid();
    return load();
}

CCoord CBitmap::getWidth() const {
    if (platformBitmap) return platformBitmap->getWidth();
    return image ? cairo_image_surface_get_width(image) : 0;
}

CCoord CBitmap::getHeight() const {
    if (platformBitmap) return platformBitmap->getHeight();
    return image ? cairo_image_surface_get_height(image) : 0;
}

// The offscreen's surface wins when one is set, and is null while that offscreen is invalid.
// Otherwise the owned image is used.
cairo_surface_t* CBitmap::drawingSurface() {
    if (platformBitmap) return platformBitmap->isValid() ? platformBitmap->imageSurface() : nullptr;
    return image;
}

// A mirror height of -1 tells paintSurface not to flip.
void CBitmap::paint(CDrawContext* context, const CRect& rect, const CPoint& offset, double alpha) {
    if (!context || rect.isEmpty() || !checkInitialization()) return;
    context->paintSurface(drawingSurface(), rect, offset, alpha, -1);
}

void CBitmap::draw(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    paint(context, rect, offset, 1.0);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset) {
    paint(context, rect, offset, 1.0);
}

void CBitmap::drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset,
                             unsigned char alpha) {
    // The byte alpha is mapped to 0..1, so the default 128 gives about 0.50.
    paint(context, rect, offset, alpha / 255.0);
}

// cairo_mask_surface paints the colour only where the image has alpha. An RGB24 image counts as
// fully opaque, so it becomes a solid rectangle. The old surface is destroyed and the new one, of
// the same size, takes its place.
void CBitmap::tint(CColor color) {
    if (platformBitmap || !load()) return;
    cairo_surface_t* tinted = kit::newImageSurface(getWidth(), getHeight());
    if (!tinted) return;
    cairo_t* c = cairo_create(tinted);
    cairo_set_source_rgb(c, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
    cairo_mask_surface(c, image, 0, 0);
    cairo_destroy(c);
    cairo_surface_destroy(image);
    image = tinted;
}

// Here the owned image is preferred to the platform bitmap, the reverse of the order used by
// getWidth and drawing.
bool CBitmap::CopyRawData(void* buffer) {
    cairo_surface_t* s =
        image ? image
              : (platformBitmap && platformBitmap->isValid() ? platformBitmap->imageSurface() : nullptr);
    if (!s || !buffer) return false;
    // Flushes so that pending cairo drawing reaches the memory read below.
    cairo_surface_flush(s);
    const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    auto* out = static_cast<unsigned char*>(buffer);
    for (int y = 0; y < h; ++y) {
        // Each pixel is a native 32-bit word with alpha in the top byte, then red, green and blue.
        // They are written as R, G, B, A, and 255 replaces RGB24's unused top byte.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < w; ++x, out += 4) {
            const uint32_t p = row[x];
            out[0] = (p >> 16) & 0xff;
            out[1] = (p >> 8) & 0xff;
            out[2] = p & 0xff;
            out[3] = opaque ? 255 : p >> 24;
        }
    }
    return true;
}

} // namespace VSTGUI
