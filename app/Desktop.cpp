#include "app/Desktop.h"

UI::Handle<Desktop> Desktop::Create(const UI::AllocationInfo& alloc)
{
    return UI::MakeHandle<Desktop>(alloc);
}
