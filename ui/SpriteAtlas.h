#pragma once
// Sprites cut out of image sheets by stored tables. Widgets find a sprite by name once and
// draw it by index; each sheet is one texture, so its sprites share one renderer batch.
// Sprite 0 is the 4 x 4 checker, drawn for unknown names.
#include "resources/SpriteRecord.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace UI {

class IRender;

// The stored tables' row types: plain data that the sheets below the toolkit are written in.
using SpriteMargins = Art::SpriteMargins;
using SpriteRecord = Art::SpriteRecord;

// A frame's centre size and its margins (all 0 without nine-patch).
struct SpriteFrame {
    float width = 0;
    float height = 0;
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

struct SpriteSheet {
    int textureId = -1;
    std::shared_ptr<Image> image;
    // Per frame its centre rectangle; for nine-patch sprites then eight border pieces per
    // frame (left, right, top, bottom edge; top-left, top-right, bottom-right, bottom-left).
    std::vector<Rect> rects;
    // Per rectangle the pixel in its middle (0xAABBGGRR), read when the sheet is registered.
    std::vector<uint32_t> middles;
};

struct SpriteEntry {
    uint32_t sheet = 0;
    uint32_t firstRect = 0;
    uint32_t frameCount = 1;
    bool ninePatch = false;
};

class SpriteAtlas {
public:
    static constexpr int kCheckerSprite = 0;
    static constexpr uint32_t kPiecesPerFrame = 8;

    SpriteAtlas();

    // Registers the sheet and its sprites; a null image does nothing. Decoding errors of the
    // image pass on before anything is registered. The first row of a name wins.
    void AddSheet(std::shared_ptr<Image> image, const SpriteRecord* rows, size_t count);
    // The sprite of that name; an unknown name prints a warning on standard output and
    // gives the checker sprite.
    int Find(const char* name) const;
    SpriteFrame GetFrame(int sprite, int frame) const;
    // The colour in the middle of the frame's centre (0xAABBGGRR, untinted): what a text
    // drawn on the stretched frame lies on, for the sprites painted in one colour there.
    uint32_t GetCentreColor(int sprite, int frame) const;
    uint32_t GetFrameCount(int sprite) const { return sprites_[size_t(sprite)].frameCount; }
    // With a renderer, makes every sheet's texture; with null, deletes them.
    void AttachRenderer(IRender* render);
    IRender* GetRenderer() const { return render_; }

    const SpriteEntry& GetSprite(int sprite) const { return sprites_[size_t(sprite)]; }
    const SpriteSheet& GetSheet(uint32_t sheet) const { return sheets_[sheet]; }
    size_t GetSpriteCount() const { return sprites_.size(); }
    size_t GetSheetCount() const { return sheets_.size(); }

private:
    void MakeTexture(SpriteSheet& sheet);

    std::vector<SpriteSheet> sheets_;
    std::vector<SpriteEntry> sprites_;
    std::map<std::string, int> names_;
    IRender* render_ = nullptr;
};

}  // namespace UI
