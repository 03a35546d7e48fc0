/*
 * Builds and tears down the toolkit's shared members, runs the loader once they all exist, and
 * forwards renderer attachment to the atlas and the fonts.
 */
#include "ui/Context.h"

#include "resources/StoredSheets.h"
#include "ui/ColorTable.h"

namespace UI {

Context::Context(ISystemLayer* system, const Loader& loader) : system_(system)
{
    InitColorTable();
    atlas_ = std::make_unique<SpriteAtlas>();
    fonts_ = std::make_unique<FontRegistry>(system);
    drawState_ = std::make_unique<DrawState>();
    windowManager_ = std::make_unique<WindowManager>(system);
    if (loader) loader(*this);
}

Context::~Context()
{
    // The manager goes first; reset clears the pointer before deleting, so FindWindowManager is
    // null while containers it held are destroyed and can still reach the atlas and fonts.
    windowManager_.reset();
    drawState_.reset();
    fonts_.reset();
    atlas_.reset();
}

void Context::LoadBuiltinSprites()
{
    for (const Art::StoredSheet* sheet : {&Art::WidgetSheet(), &Art::FontSheet()})
        atlas_->AddSheet(CreateTgaImageFromMemory(sheet->data, sheet->size), sheet->rows,
                         sheet->count);
}

void Context::AttachRenderer(IRender* render)
{
    atlas_->AttachRenderer(render);
    fonts_->AttachRenderer(render);
}

}  // namespace UI
