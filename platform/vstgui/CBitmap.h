#pragma once
// Bitmaps: images loaded by name from the resource root (PNG, or uncompressed BMP), or the image
// of an offscreen context ("platform bitmap"). A resource that is missing or unreadable gives a
// bitmap that reports it is not loaded and draws nothing. Main thread only.
#include "VSTGUITypes.h"

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CResourceDescription {
public:
    enum Type { kUnknownType = 0, kIntegerType, kStringType };

    CResourceDescription() = default;
    // Integer resources are the files "bmp%05d.png".
    CResourceDescription(long id) : type(kIntegerType), id(id) {}
    CResourceDescription(const char* name)
        : type(name ? kStringType : kUnknownType), name(name ? name : "") {}

    Type getType() const { return type; }
    long getId() const { return id; }
    const std::string& getName() const { return name; }
    // the file name below the resource root; empty for an unknown description
    std::string getFileName() const;

private:
    Type type = kUnknownType;
    long id = 0;
    std::string name;
};

// Where resources are found. An explicit root wins; else the environment variable
// QX_RESOURCE_DIR; else the Resources folder beside the folder of the loaded module (the bundle's
// Contents/Resources for Contents/Linux/Tessaly2.so). An empty path drops the explicit root.
void setResourceRoot(const std::string& path);
std::string getResourceRoot();

class CBitmap : public CBaseObject {
public:
    // A bitmap without an image; subclasses give it a platform bitmap.
    CBitmap();
    // The named resource. With deferLoad and no tint the image is loaded when first drawn;
    // otherwise at once, and tinted when a tint is given.
    explicit CBitmap(const CResourceDescription& desc, int deferLoad = 0, const CColor* tint = nullptr);
    ~CBitmap() override;

    // 0 while nothing is loaded
    CCoord getWidth() const;
    CCoord getHeight() const;
    const CResourceDescription& getResourceDescription() const { return resource; }
    bool isLoaded() const;
    // Loads a deferred image; true when the bitmap has something to draw.
    bool checkInitialization();
    // true for an image without an alpha channel
    bool getNoAlpha() const { return noAlpha; }

    // Draws the part of the bitmap that starts at offset into rect, at rect's size (no scaling);
    // nothing for an empty rect. Alpha is honoured by all three.
    void draw(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    void drawTransparent(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0));
    void drawAlphaBlend(CDrawContext* context, const CRect& rect, const CPoint& offset = CPoint(0, 0),
                        unsigned char alpha = 128);

    // Replaces the image by the colour (full opacity) painted through the image as a mask, so
    // the shape and its soft edges stay. Loads a deferred image first; nothing for a platform
    // bitmap or an image that cannot be loaded.
    void tint(CColor color);
    // Writes the image as rows of width x 4 bytes: red, green, blue, alpha (premultiplied). The
    // buffer must hold width x height x 4 bytes. False without an image or platform bitmap (a
    // deferred image not drawn yet has none).
    bool CopyRawData(void* buffer);

    // The offscreen whose image this bitmap shows (borrowed; the owner keeps it alive).
    void setPlatformBitmap(COffscreenContext* offscreen) { platformBitmap = offscreen; }
    COffscreenContext* getPlatformBitmap() const { return platformBitmap; }

private:
    bool load();
    cairo_surface_t* drawingSurface();
    void paint(CDrawContext* context, const CRect& rect, const CPoint& offset, double alpha);

    CResourceDescription resource;
    cairo_surface_t* image = nullptr;
    COffscreenContext* platformBitmap = nullptr;
    bool loadFailed = false;
    bool noAlpha = false;
};

} // namespace VSTGUI
