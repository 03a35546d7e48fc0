/*
 * Stores a boolean setting and notifies its listeners on each write.
 */
#include "config/CfgBool.h"

namespace Config {

void CfgBool::Set(bool value)
{
    value_ = value;
    ForwardValueChanged(this);
}

CfgBool& CfgBool::SetValue(bool value)
{
    Set(value);
    return *this;
}

}  // namespace Config
