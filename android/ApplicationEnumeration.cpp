/*
 * Builds one Application per record when constructed, so GetItem hands back the same shared
 * entries on every call instead of making new ones. GetItem expects an index from 0 to GetCount()
 * - 1.
 */
#include "android/ApplicationEnumeration.h"

#include "android/Application.h"

namespace Android {

ApplicationEnumeration::ApplicationEnumeration(std::shared_ptr<IDevice> device,
                                               const std::vector<ApplicationRecord>& records)
{
    applications_.reserve(records.size());
    for (const ApplicationRecord& record : records)
        applications_.push_back(Application::Create(device, record));
}

int ApplicationEnumeration::GetCount()
{
    return static_cast<int>(applications_.size());
}

std::shared_ptr<IApplication> ApplicationEnumeration::GetItem(int index)
{
    return applications_[static_cast<size_t>(index)];
}

}  // namespace Android
